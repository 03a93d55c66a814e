// Hands a port all the bytes in one Write, and fails the test unless it took them all.
#pragma once

#include "ports/Port.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

inline void WriteAll(IPort& port, const std::string& bytes) {
    int32_t done = 0;
    port.Write(bytes.data(), static_cast<int32_t>(bytes.size()), done);
    ASSERT_EQ(done, static_cast<int32_t>(bytes.size()));
}

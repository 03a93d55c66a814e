#pragma once

#include <cstdlib>
#include <gtest/gtest.h>

// A test whose stage (a private scheduler, a test user) could not be made skips itself with the
// stage's reason, except on CI, where that is a failure: CI has everything the stages need.
#define REQUIRE_STAGE(stage)                                                                       \
    do {                                                                                           \
        if (!(stage).Problem().empty()) {                                                          \
            if (std::getenv("CI"))                                                                 \
                FAIL() << (stage).Problem();                                                       \
            GTEST_SKIP() << (stage).Problem();                                                     \
        }                                                                                          \
    } while (0)

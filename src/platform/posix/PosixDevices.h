#pragma once

#include "../Devices.h"
#include "DescriptorWait.h"

#include <memory>

// A device backend of its own that reaches its descriptors through the given calls; the real
// one (TDeviceBackend::Real) uses the system's. Tests use it to be a device a FIFO cannot be.
std::unique_ptr<IDeviceApi> CreatePosixDeviceApi(TDescriptorCalls calls);

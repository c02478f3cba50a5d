#pragma once
// Conventions of the exported interface: extern "C", by name, Boolean as one byte.
#include <cstdint>

#define HOSTCORE_EXPORT __attribute__((visibility("default")))

using TBool = std::uint8_t;
using NativeUInt = std::uintptr_t;  // window and module handles

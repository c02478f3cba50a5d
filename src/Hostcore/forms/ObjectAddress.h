#pragma once
// A window's or view's address as the log shows it (decimal).
#include <cstdint>
#include <string>

inline std::string ObjectAddressText(const void* p) { return std::to_string(reinterpret_cast<std::uintptr_t>(p)); }

#pragma once
// Call numbers of page callbacks: never 0, never one still pending, wrapping at the end of Int32.
#include <atomic>
#include <cstdint>
#include <functional>

// Takes values from `counter` until one is neither 0 nor pending.
std::int32_t NextCallNumber(std::atomic<std::int32_t>& counter, const std::function<bool(std::int32_t)>& pending);

#pragma once
// A built-in page function's view of its call message: k page arguments (positions from 1), then
// the reply key and the call number.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/CefValues.h"

class TPageArguments {
public:
    explicit TPageArguments(const engine::ICefProcessMessage& message);

    // k: the number of page arguments.
    std::size_t Count() const { return count_; }
    std::int32_t CallNo() const { return callNo_; }

    // Argument `pos` (1 to k) by the engine's own reading: a value of another type, and a
    // position past k, give the default.
    bool Bool(std::size_t pos) const;
    std::int32_t Int(std::size_t pos) const;
    // Text arguments as they are; numbers and Booleans as their text, so that a value the page
    // passed as a number is not lost; anything else "".
    std::string Text(std::size_t pos) const;

private:
    engine::CefRefPtr<engine::ICefListValue> args_;
    std::size_t count_ = 0;
    std::int32_t callNo_ = 0;
};

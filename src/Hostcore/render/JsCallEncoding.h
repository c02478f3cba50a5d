#pragma once
// The page-call message: the arguments by kind, then the reply key and the call number of the
// one function argument that is kept; and the arguments of a callback called back.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/CefV8.h"
#include "engine/CefValues.h"

// One argument of a page call as the message carries it, whichever engine's page made it.
struct TJsArgument {
    enum class Kind { Null, String, Int, Bool, Double, Function, Object };
    Kind kind = Kind::Null;
    std::string text;  // String: the text; Function, Object: its function name
    bool boolean = false;
    std::int32_t integer = 0;
    double number = 0;
};

// Keeps function argument `index` and answers its new call number (0 = not kept).
using TKeepArgument = std::function<std::int32_t(std::size_t index, bool isRegFun)>;

// Fills `list` for a call of `name`; answers the call number it carries.
std::int32_t EncodeCall(engine::ICefListValue& list, const std::string& name, const std::vector<TJsArgument>& arguments,
                        bool sync, const std::string& replyKey, const TKeepArgument& keep);

// Keeps a function argument and answers its new call number (0 = not kept).
using TKeepFunction = std::function<std::int32_t(engine::CefRefPtr<engine::ICefv8Value> function, bool isRegFun)>;

// EncodeCall over the render side's script values.
std::int32_t EncodeJsCall(engine::ICefListValue& list, const std::string& name, const engine::TCefv8ValueArray& arguments,
                          bool sync, const std::string& replyKey, const TKeepFunction& keep);

// The values of a "CallJsFunObj" before its call number, as script values of their kind; items of
// any other kind become empty strings.
engine::TCefv8ValueArray CallbackArguments(const engine::ICefListValue& list, std::size_t count);

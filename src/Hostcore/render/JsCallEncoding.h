#pragma once
// The page-call message: the arguments by kind, then the reply key and the call number of the
// one function argument that is kept; and the arguments of a callback called back.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/CefV8.h"
#include "engine/CefValues.h"

// Keeps a function argument and answers its new call number (0 = not kept).
using TKeepFunction = std::function<std::int32_t(engine::CefRefPtr<engine::ICefv8Value> function, bool isRegFun)>;

// Fills `list` for a call of `name`; answers the call number it carries.
std::int32_t EncodeJsCall(engine::ICefListValue& list, const std::string& name, const engine::TCefv8ValueArray& arguments,
                          bool sync, const std::string& replyKey, const TKeepFunction& keep);

// The values of a "CallJsFunObj" before its call number, as script values of their kind; items of
// any other kind become empty strings.
engine::TCefv8ValueArray CallbackArguments(const engine::ICefListValue& list, std::size_t count);

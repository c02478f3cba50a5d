/*
 * Answers a built-in function's questions about its call message. The constructor fixes the
 * argument count once, and each read by position checks against that count before it touches the
 * list.
 */
#include "Hostcore/browser/BuiltinArguments.h"

#include "shared/TextValues.h"

using namespace engine;

TPageArguments::TPageArguments(const ICefProcessMessage& message) : args_(message.GetArgumentList()) {
    const std::size_t n = args_ ? args_->GetSize() : 0;
    // Five items give three page arguments. Below two items the unsigned subtraction would wrap,
    // so the count stays 0 and a null list is never read.
    count_ = n >= 2 ? n - 2 : 0;
    if (n >= 1 && args_->GetType(n - 1) == VTYPE_INT) callNo_ = args_->GetInt(n - 1);
}

bool TPageArguments::Bool(std::size_t pos) const {
    return pos >= 1 && pos <= count_ && args_->GetBool(pos - 1);
}

std::int32_t TPageArguments::Int(std::size_t pos) const {
    return pos >= 1 && pos <= count_ ? args_->GetInt(pos - 1) : 0;
}

std::string TPageArguments::Text(std::size_t pos) const {
    if (pos < 1 || pos > count_) return {};
    const std::size_t i = pos - 1;
    switch (args_->GetType(i)) {
        case VTYPE_STRING: return args_->GetString(i);
        case VTYPE_INT: return std::to_string(args_->GetInt(i));
        case VTYPE_BOOL: return args_->GetBool(i) ? "true" : "false";
        case VTYPE_DOUBLE: return FloatToText(args_->GetDouble(i));
        default: return {};
    }
}

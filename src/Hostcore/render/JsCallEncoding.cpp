#include "Hostcore/render/JsCallEncoding.h"

#include "engine/EngineApi.h"
#include "platform/CodePage.h"

std::int32_t EncodeJsCall(engine::ICefListValue& list, const std::string& name, const engine::TCefv8ValueArray& arguments,
                          bool sync, const std::string& replyKey, const TKeepFunction& keep) {
    const bool isReg = platform::SameTextAscii(name, "RegisterFun");
    std::int32_t callNo = 0;
    std::size_t i = 0;
    for (; i < arguments.size(); ++i) {
        const auto& a = arguments[i];
        if (!a || !a->IsValid()) list.SetNull(i);
        else if (a->IsString()) list.SetString(i, a->GetStringValue());
        else if (a->IsInt()) list.SetInt(i, a->GetIntValue());
        else if (a->IsBool()) list.SetBool(i, a->GetBoolValue());
        else if (a->IsDouble() || a->IsDate()) list.SetDouble(i, a->GetDoubleValue());
        else if (a->IsFunction()) {
            // Only the first function of a call is kept; a synchronous call keeps one only to register it.
            if (callNo != 0 || (sync && !isReg) || !keep || (callNo = keep(a, isReg)) == 0) {
                list.SetNull(i);
                continue;
            }
            const std::string fname = a->GetFunctionName();
            list.SetString(i, fname.empty() ? "AnonymFun" : fname);
        } else if (a->IsObject()) list.SetString(i, a->GetFunctionName());
        else list.SetNull(i);
    }
    list.SetString(i, sync ? replyKey : std::string());
    list.SetInt(i + 1, callNo);
    return callNo;
}

engine::TCefv8ValueArray CallbackArguments(const engine::ICefListValue& list, std::size_t count) {
    using namespace engine;
    TCefv8ValueArray values;
    for (std::size_t i = 0; i < count && i < list.GetSize(); ++i) {
        switch (list.GetType(i)) {
        case VTYPE_BOOL: values.push_back(CefV8ValueCreateBool(list.GetBool(i))); break;
        case VTYPE_INT: values.push_back(CefV8ValueCreateInt(list.GetInt(i))); break;
        case VTYPE_DOUBLE: values.push_back(CefV8ValueCreateDouble(list.GetDouble(i))); break;
        case VTYPE_STRING: values.push_back(CefV8ValueCreateString(list.GetString(i))); break;
        default: values.push_back(CefV8ValueCreateString("")); break;
        }
    }
    return values;
}

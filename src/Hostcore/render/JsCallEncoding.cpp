/*
 * Translates between V8 values and the flat argument lists of process messages. EncodeJsCall first
 * copies the values into plain TJsArgument records, and EncodeCall writes those out, so the list
 * layout is decided without touching V8. CallbackArguments goes the other way, building V8 values
 * from a received list.
 */
#include "Hostcore/render/JsCallEncoding.h"

#include "engine/EngineApi.h"
#include "platform/CodePage.h"

std::int32_t EncodeCall(engine::ICefListValue& list, const std::string& name, const std::vector<TJsArgument>& arguments,
                        bool sync, const std::string& replyKey, const TKeepArgument& keep) {
    using Kind = TJsArgument::Kind;
    const bool isReg = platform::SameTextAscii(name, "RegisterFun");
    std::int32_t callNo = 0;
    std::size_t i = 0;
    for (; i < arguments.size(); ++i) {
        const TJsArgument& a = arguments[i];
        switch (a.kind) {
        case Kind::String: list.SetString(i, a.text); break;
        case Kind::Int: list.SetInt(i, a.integer); break;
        case Kind::Bool: list.SetBool(i, a.boolean); break;
        case Kind::Double: list.SetDouble(i, a.number); break;
        // The tests run left to right and keep comes last, so nothing is stored for a function
        // that will be sent as null. If keep answers 0, callNo stays 0 and a later function gets
        // its chance. With two functions in an asynchronous call and keep answering 7, the first
        // is sent by name and the second as null.
        case Kind::Function:
            // Only the first function of a call is kept; a synchronous call keeps one only to register it.
            if (callNo != 0 || (sync && !isReg) || !keep || (callNo = keep(i, isReg)) == 0) list.SetNull(i);
            else list.SetString(i, a.text.empty() ? "AnonymFun" : a.text);
            break;
        case Kind::Object: list.SetString(i, a.text); break;
        case Kind::Null: list.SetNull(i); break;
        }
    }
    // Two slots always follow the arguments: the reply key, empty for an asynchronous call, then
    // the call number. With three arguments they sit at 3 and 4, so a reader finds them from the
    // end of the list.
    list.SetString(i, sync ? replyKey : std::string());
    list.SetInt(i + 1, callNo);
    return callNo;
}

std::int32_t EncodeJsCall(engine::ICefListValue& list, const std::string& name, const engine::TCefv8ValueArray& arguments,
                          bool sync, const std::string& replyKey, const TKeepFunction& keep) {
    using Kind = TJsArgument::Kind;
    std::vector<TJsArgument> args(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& a = arguments[i];
        TJsArgument& out = args[i];
        // The order matters: a function is also an object in V8, so IsFunction has to be asked
        // before IsObject.
        if (!a || !a->IsValid()) out.kind = Kind::Null;
        else if (a->IsString()) out.kind = Kind::String, out.text = a->GetStringValue();
        else if (a->IsInt()) out.kind = Kind::Int, out.integer = a->GetIntValue();
        else if (a->IsBool()) out.kind = Kind::Bool, out.boolean = a->GetBoolValue();
        else if (a->IsDouble() || a->IsDate()) out.kind = Kind::Double, out.number = a->GetDoubleValue();
        else if (a->IsFunction()) out.kind = Kind::Function, out.text = a->GetFunctionName();
        else if (a->IsObject()) out.kind = Kind::Object, out.text = a->GetFunctionName();
    }
    // Left empty when keep is empty, so that EncodeCall sees there is no keeper and writes
    // functions as null. The index fits both arrays because args mirrors arguments one to one.
    TKeepArgument keepArgument;
    if (keep) keepArgument = [&](std::size_t i, bool isReg) { return keep(arguments[i], isReg); };
    return EncodeCall(list, name, args, sync, replyKey, keepArgument);
}

engine::TCefv8ValueArray CallbackArguments(const engine::ICefListValue& list, std::size_t count) {
    using namespace engine;
    TCefv8ValueArray values;
    // Stops at the smaller of count and the list's size, so a short list yields fewer values.
    for (std::size_t i = 0; i < count && i < list.GetSize(); ++i) {
        switch (list.GetType(i)) {
        case VTYPE_BOOL: values.push_back(CefV8ValueCreateBool(list.GetBool(i))); break;
        case VTYPE_INT: values.push_back(CefV8ValueCreateInt(list.GetInt(i))); break;
        case VTYPE_DOUBLE: values.push_back(CefV8ValueCreateDouble(list.GetDouble(i))); break;
        case VTYPE_STRING: values.push_back(CefV8ValueCreateString(list.GetString(i))); break;
        // Other types become "" rather than being dropped, which keeps later arguments in their
        // positions.
        default: values.push_back(CefV8ValueCreateString("")); break;
        }
    }
    return values;
}

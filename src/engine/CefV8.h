#pragma once
// Script values of the render side, with the kinds the page bridge tells apart
// (32-bit integer versus double, dates, functions and their names).
#include <cstdint>
#include <string>
#include <vector>
#include "engine/CefBase.h"

namespace engine {

class ICefBrowser;
class ICefFrame;
class ICefv8Value;
class ICefv8Context;

using TCefv8ValueArray = std::vector<CefRefPtr<ICefv8Value>>;

enum TCefV8PropertyAttribute : int {
    V8_PROPERTY_ATTRIBUTE_NONE = 0,
    V8_PROPERTY_ATTRIBUTE_READONLY = 1,
    V8_PROPERTY_ATTRIBUTE_DONTENUM = 2,
    V8_PROPERTY_ATTRIBUTE_DONTDELETE = 4,
};

// Serves native functions. `object` is the object the function was set on.
class ICefv8Handler : public ICefBase {
public:
    virtual bool Execute(const std::string& name, CefRefPtr<ICefv8Value> object, const TCefv8ValueArray& arguments,
                         CefRefPtr<ICefv8Value>& retval, std::string& exception) = 0;
};

// A script context (one per frame and load). A kept context becomes invalid when released;
// entering it then fails.
class ICefv8Context : public ICefBase {
public:
    virtual bool IsValid() const = 0;
    virtual CefRefPtr<ICefBrowser> GetBrowser() const = 0;
    virtual CefRefPtr<ICefFrame> GetFrame() const = 0;
    virtual CefRefPtr<ICefv8Value> GetGlobal() const = 0;
    virtual bool Enter() = 0;
    virtual bool Exit() = 0;
    virtual bool IsSame(CefRefPtr<ICefv8Context> that) const = 0;
    // Runs code in the context; false with the exception text when it throws.
    virtual bool Eval(const std::string& code, CefRefPtr<ICefv8Value>& retval, std::string& exception) = 0;
};

// Values are tied to the context they were made in; the creators below make them in the
// context that is entered (or the one being built).
class ICefv8Value : public ICefBase {
public:
    virtual bool IsValid() const = 0;
    virtual bool IsUndefined() const = 0;
    virtual bool IsNull() const = 0;
    virtual bool IsBool() const = 0;
    virtual bool IsInt() const = 0;
    virtual bool IsUInt() const = 0;
    virtual bool IsDouble() const = 0;
    virtual bool IsDate() const = 0;
    virtual bool IsString() const = 0;
    virtual bool IsObject() const = 0;
    virtual bool IsArray() const = 0;
    virtual bool IsFunction() const = 0;
    virtual bool IsSame(CefRefPtr<ICefv8Value> that) const = 0;
    virtual bool GetBoolValue() const = 0;
    virtual int32_t GetIntValue() const = 0;
    virtual uint32_t GetUIntValue() const = 0;
    // Numbers as they are; a date as milliseconds since 1970.
    virtual double GetDoubleValue() const = 0;
    virtual std::string GetStringValue() const = 0;
    virtual bool HasValueByKey(const std::string& key) const = 0;
    virtual CefRefPtr<ICefv8Value> GetValueByKey(const std::string& key) const = 0;
    virtual bool SetValueByKey(const std::string& key, CefRefPtr<ICefv8Value> value, int attributes) = 0;
    virtual int GetArrayLength() const = 0;
    virtual CefRefPtr<ICefv8Value> GetValueByIndex(int index) const = 0;
    virtual std::string GetFunctionName() const = 0;
    virtual CefRefPtr<ICefv8Handler> GetFunctionHandler() const = 0;
    // Calls the function with an explicit `this` (null = the global object) in the given context;
    // null when the call throws or the context has gone.
    virtual CefRefPtr<ICefv8Value> ExecuteFunctionWithContext(CefRefPtr<ICefv8Context> context,
                                                              CefRefPtr<ICefv8Value> object,
                                                              const TCefv8ValueArray& arguments) = 0;
    virtual bool HasException() const = 0;
    virtual std::string GetException() const = 0;
};

}  // namespace engine

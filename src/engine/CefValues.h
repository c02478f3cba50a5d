#pragma once
// Typed argument lists and process messages between the browser and the render side.
#include <cstdint>
#include <string>
#include "engine/CefBase.h"

namespace engine {

enum TCefValueType { VTYPE_INVALID = 0, VTYPE_NULL, VTYPE_BOOL, VTYPE_INT, VTYPE_DOUBLE, VTYPE_STRING };

enum TCefProcessId { PID_BROWSER = 0, PID_RENDERER = 1 };

class ICefListValue : public ICefBase {
public:
    virtual size_t GetSize() const = 0;
    // Grows with null values or cuts.
    virtual void SetSize(size_t size) = 0;
    virtual TCefValueType GetType(size_t index) const = 0;
    virtual bool GetBool(size_t index) const = 0;
    virtual int32_t GetInt(size_t index) const = 0;
    virtual double GetDouble(size_t index) const = 0;
    virtual std::string GetString(size_t index) const = 0;
    // Setting past the end grows the list.
    virtual void SetNull(size_t index) = 0;
    virtual void SetBool(size_t index, bool value) = 0;
    virtual void SetInt(size_t index, int32_t value) = 0;
    virtual void SetDouble(size_t index, double value) = 0;
    virtual void SetString(size_t index, const std::string& value) = 0;
};

class ICefProcessMessage : public ICefBase {
public:
    virtual std::string GetName() const = 0;
    virtual CefRefPtr<ICefListValue> GetArgumentList() const = 0;
};

CefRefPtr<ICefListValue> CefListValueCreate();
CefRefPtr<ICefProcessMessage> CefProcessMessageCreate(const std::string& name);

// One flat byte form of a message, used by the transports: name, then typed items.
std::string SerializeProcessMessage(const ICefProcessMessage& message);
// Null for malformed bytes.
CefRefPtr<ICefProcessMessage> ParseProcessMessage(const std::string& bytes);

}  // namespace engine

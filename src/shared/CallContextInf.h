#pragma once
// The call-context interfaces between the framework library and its host program. Both sides
// use this one declaration; only the framework implements them. Every text is zero-terminated
// UTF-8; a text handed in is copied before the call returns; a text handed out belongs to the
// object and stays valid until that same value changes or the object goes (never a null
// pointer). A null text pointer handed in is the empty text. An interface returned by an
// operation carries a new reference for the caller (TIntfPtr::Adopt).
#include <cstdint>

#include "shared/Interface.h"

// Named values of a call or a window, kept as text.
class IControlParamsInf : public IInterface {
public:
    static constexpr TGUID IID = {0x60FDC766, 0x3A8B, 0x4099, {0x81, 0x52, 0x8E, 0xE6, 0x74, 0xFA, 0x7A, 0x48}};

    virtual void* Instance() = 0;
    virtual void Clear() = 0;
    virtual bool SetParamValue(const char* pKey, const char* pValue) = 0;
    virtual bool SetIntParamValue(const char* pkey, std::int32_t aValue) = 0;
    virtual bool SetFloatParamValue(const char* pKey, double enValue) = 0;
    virtual bool SetBooleanParamValue(const char* pKey, bool bValue) = 0;
    virtual const char* GetParamValue(const char* pKey) = 0;
    virtual std::int32_t GetParamAsInteger(const char* pkey, std::int32_t iDef) = 0;
    virtual double GetParamAsFloat(const char* Pkey, double enDef) = 0;
    virtual bool GetParamAsBoolean(const char* Pkey, bool bDef) = 0;
    virtual const char* GetAllKeys() = 0;
    virtual std::int32_t GetKeyCount() = 0;
    // Fails (ECorvane) for an index outside 0..GetKeyCount()-1.
    virtual const char* GetKey(std::int32_t idx) = 0;

protected:
    ~IControlParamsInf() = default;
};

// The function name and arguments of one page call, and its answer.
class IJsCallerInf : public IInterface {
public:
    static constexpr TGUID IID = {0xF856069E, 0xF7FE, 0x4010, {0x8A, 0x38, 0x3E, 0x79, 0x02, 0xD0, 0x6A, 0xC8}};

    virtual void* Instance() = 0;
    virtual void Clear() = 0;
    // The type code is stored as given, whatever the value's kind.
    virtual bool AddParams(std::int32_t iDataType, const char* pData) = 0;
    virtual bool AddParams(std::int32_t iDataType, std::int32_t iValue) = 0;
    virtual bool AddParams(std::int32_t iDataType, double enValue) = 0;
    virtual bool AddParams(std::int32_t iDataType, bool bValue) = 0;
    virtual std::int32_t CallerNO() = 0;
    virtual std::int32_t WebID() = 0;
    virtual const char* FunName() = 0;
    virtual const char* JsonParams() = 0;
    virtual std::int32_t FunCount() = 0;
    // These five fail (ECorvane) for an index outside 0..FunCount()-1; the defaults cover
    // unreadable text only.
    virtual const char* GetFunParamValue(std::int32_t idx) = 0;
    virtual std::int32_t GetFunParamType(std::int32_t idx) = 0;
    virtual std::int32_t GetFunParamAsInteger(std::int32_t idx, std::int32_t iDef) = 0;
    virtual double GetFunParamAsFloat(std::int32_t idx, double enDef) = 0;
    virtual bool GetFunParamAsBoolean(std::int32_t idx, bool bDef) = 0;
    virtual bool SetRetData(const char* pData) = 0;
    virtual const char* GetRetData() = 0;

protected:
    ~IJsCallerInf() = default;
};

// One page call as the host sees it.
class IAppContext : public IInterface {
public:
    static constexpr TGUID IID = {0x77BDC84C, 0x5B83, 0x4844, {0x9E, 0x98, 0xA7, 0xF8, 0xA4, 0xFB, 0xCE, 0xA5}};

    virtual void* Instance() = 0;
    virtual std::int32_t CallerNO() = 0;
    virtual std::int32_t WebID() = 0;
    // Each gives a new reference to the context's one value set / argument list.
    virtual IControlParamsInf* ControlParams() = 0;
    virtual IJsCallerInf* JsCaller() = 0;

protected:
    ~IAppContext() = default;
};

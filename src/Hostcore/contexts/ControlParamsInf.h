#pragma once
// The framework's value set behind IControlParamsInf: named values kept as text.
#include <cstdint>
#include <map>
#include <string>

#include "shared/CallContextInf.h"

class TControlParamsInf final : public TInterfacedObject<IControlParamsInf> {
public:
    TControlParamsInf() = default;

    void* Instance() override { return this; }
    void Clear() override;
    bool SetParamValue(const char* pKey, const char* pValue) override;
    bool SetIntParamValue(const char* pkey, std::int32_t aValue) override;
    bool SetFloatParamValue(const char* pKey, double enValue) override;
    bool SetBooleanParamValue(const char* pKey, bool bValue) override;
    const char* GetParamValue(const char* pKey) override;
    std::int32_t GetParamAsInteger(const char* pkey, std::int32_t iDef) override;
    double GetParamAsFloat(const char* Pkey, double enDef) override;
    bool GetParamAsBoolean(const char* Pkey, bool bDef) override;
    const char* GetAllKeys() override { return Fkeys.c_str(); }
    std::int32_t GetKeyCount() override { return static_cast<std::int32_t>(FKeyValue.size()); }
    const char* GetKey(std::int32_t idx) override;

    // The step behind the four set operations; a key set again is listed again in Fkeys.
    bool InnerSetParamValue(const std::string& sKey, const std::string& sValue);

private:
    ~TControlParamsInf() override = default;
    const std::string* Find(const char* pKey) const;

    // Node-based, so a value handed out stays put while other keys are added.
    std::map<std::string, std::string> FKeyValue;
    const std::string FNull;
    std::string Fkeys;
};

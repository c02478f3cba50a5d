#pragma once
// The framework's argument list behind IJsCallerInf: the page function's name, its arguments
// as (type code, text) pairs and the answer text.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "shared/CallContextInf.h"

class TJsCallerInf final : public TInterfacedObject<IJsCallerInf> {
public:
    TJsCallerInf() = default;

    void* Instance() override { return this; }
    void Clear() override;
    bool AddParams(std::int32_t iDataType, const char* pData) override;
    bool AddParams(std::int32_t iDataType, std::int32_t iValue) override;
    bool AddParams(std::int32_t iDataType, double enValue) override;
    bool AddParams(std::int32_t iDataType, bool bValue) override;
    std::int32_t CallerNO() override { return FCallerNO; }
    std::int32_t WebID() override { return FWebID; }
    const char* FunName() override { return FFunName.c_str(); }
    const char* JsonParams() override { return FJsonParams.c_str(); }
    std::int32_t FunCount() override { return static_cast<std::int32_t>(FarrDatas.size()); }
    const char* GetFunParamValue(std::int32_t idx) override;
    std::int32_t GetFunParamType(std::int32_t idx) override;
    std::int32_t GetFunParamAsInteger(std::int32_t idx, std::int32_t iDef) override;
    double GetFunParamAsFloat(std::int32_t idx, double enDef) override;
    bool GetFunParamAsBoolean(std::int32_t idx, bool bDef) override;
    bool SetRetData(const char* pData) override;
    const char* GetRetData() override { return FParams.c_str(); }

    // The form the four interface forms lead into.
    bool AddParams(std::int32_t iDataType, const std::string& sData);
    // Fails with "TJsCallerInf 下标越界<idx>/<count>" for an index outside the list.
    void CheckFunParamIdx(std::int32_t idx) const;

    // Set by the framework when it builds the context of a page call.
    std::int32_t FCallerNO = 0;
    std::int32_t FWebID = 0;
    std::string FFunName;
    std::string FJsonParams;

private:
    ~TJsCallerInf() override = default;

    // A deque keeps every argument's text in place as more are appended.
    std::deque<std::string> FarrDatas;
    std::vector<std::int32_t> FarrDataTypes;
    const std::string FNull;
    std::string FParams;
};

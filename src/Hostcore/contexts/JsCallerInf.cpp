/*
 * Keeps the arguments of a page call as text in one list and their type codes in a second list of
 * the same length, so both grow and are emptied together. Numbers and booleans become text on the
 * way in; the typed getters parse them back and use the caller's default when the text does not
 * parse. The getters check the index first and throw ECorvane for a bad one.
 */
#include "Hostcore/contexts/JsCallerInf.h"

#include "platform/Error.h"
#include "shared/TextValues.h"

// The function name, the JSON text and the answer from SetRetData survive this.
void TJsCallerInf::Clear() {
    FarrDatas.clear();
    FarrDataTypes.clear();
}

bool TJsCallerInf::AddParams(std::int32_t iDataType, const std::string& sData) {
    FarrDataTypes.push_back(iDataType);
    FarrDatas.push_back(sData);
    return true;
}

bool TJsCallerInf::AddParams(std::int32_t iDataType, const char* pData) {
    return AddParams(iDataType, pData ? std::string(pData) : FNull);
}

bool TJsCallerInf::AddParams(std::int32_t iDataType, std::int32_t iValue) {
    return AddParams(iDataType, std::to_string(iValue));
}

bool TJsCallerInf::AddParams(std::int32_t iDataType, double enValue) {
    return AddParams(iDataType, FloatToText(enValue));
}

bool TJsCallerInf::AddParams(std::int32_t iDataType, bool bValue) {
    return AddParams(iDataType, BooleanToText(bValue));
}

void TJsCallerInf::CheckFunParamIdx(std::int32_t idx) const {
    auto count = static_cast<std::int32_t>(FarrDatas.size());
    // With no arguments count - 1 is -1, so index 0 throws too.
    if (idx < 0 || idx > count - 1)
        throw ECorvane("TJsCallerInf 下标越界" + std::to_string(idx) + "/" + std::to_string(count));
}

const char* TJsCallerInf::GetFunParamValue(std::int32_t idx) {
    CheckFunParamIdx(idx);
    return FarrDatas[idx].c_str();
}

std::int32_t TJsCallerInf::GetFunParamType(std::int32_t idx) {
    CheckFunParamIdx(idx);
    return FarrDataTypes[idx];
}

std::int32_t TJsCallerInf::GetFunParamAsInteger(std::int32_t idx, std::int32_t iDef) {
    CheckFunParamIdx(idx);
    return TextToInt32(FarrDatas[idx]).value_or(iDef);
}

double TJsCallerInf::GetFunParamAsFloat(std::int32_t idx, double enDef) {
    CheckFunParamIdx(idx);
    return TextToFloat(FarrDatas[idx]).value_or(enDef);
}

bool TJsCallerInf::GetFunParamAsBoolean(std::int32_t idx, bool bDef) {
    CheckFunParamIdx(idx);
    return TextToBoolean(FarrDatas[idx]).value_or(bDef);
}

bool TJsCallerInf::SetRetData(const char* pData) {
    // Null makes the answer empty; a pointer taken earlier from GetRetData must not be used after
    // this.
    FParams = pData ? pData : "";
    return true;
}

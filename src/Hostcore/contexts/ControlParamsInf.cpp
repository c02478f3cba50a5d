/*
 * Stores named parameters as text, whatever type they were set with. The typed setters convert to
 * text and meet in InnerSetParamValue; the typed getters go through Find and parse the text again
 * on each call.
 */
#include "Hostcore/contexts/ControlParamsInf.h"

#include <iterator>

#include "platform/Error.h"
#include "shared/TextValues.h"

namespace {
// A null key is thereby the same entry as an empty one, and a null value is stored as empty text.
std::string TextOf(const char* p) { return p ? std::string(p) : std::string(); }
}  // namespace

void TControlParamsInf::Clear() {
    FKeyValue.clear();
    Fkeys.clear();
}

bool TControlParamsInf::InnerSetParamValue(const std::string& sKey, const std::string& sValue) {
    FKeyValue[sKey] = sValue;
    if (Fkeys.empty())
        Fkeys = sKey;
    else
        Fkeys += "," + sKey;
    return true;
}

bool TControlParamsInf::SetParamValue(const char* pKey, const char* pValue) {
    return InnerSetParamValue(TextOf(pKey), TextOf(pValue));
}

bool TControlParamsInf::SetIntParamValue(const char* pkey, std::int32_t aValue) {
    return InnerSetParamValue(TextOf(pkey), std::to_string(aValue));
}

bool TControlParamsInf::SetFloatParamValue(const char* pKey, double enValue) {
    return InnerSetParamValue(TextOf(pKey), FloatToText(enValue));
}

bool TControlParamsInf::SetBooleanParamValue(const char* pKey, bool bValue) {
    return InnerSetParamValue(TextOf(pKey), BooleanToText(bValue));
}

// The result points into the map, so it must not be kept across Clear.
const std::string* TControlParamsInf::Find(const char* pKey) const {
    auto it = FKeyValue.find(TextOf(pKey));
    return it == FKeyValue.end() ? nullptr : &it->second;
}

const char* TControlParamsInf::GetParamValue(const char* pKey) {
    const std::string* value = Find(pKey);
    // The caller gets a pointer into the stored string, not a copy; setting the same key again or
    // calling Clear may invalidate it.
    return value ? value->c_str() : FNull.c_str();
}

std::int32_t TControlParamsInf::GetParamAsInteger(const char* pkey, std::int32_t iDef) {
    const std::string* value = Find(pkey);
    // The default serves two cases: the key is missing, or its text does not parse as a number.
    return value ? TextToInt32(*value).value_or(iDef) : iDef;
}

double TControlParamsInf::GetParamAsFloat(const char* Pkey, double enDef) {
    const std::string* value = Find(Pkey);
    return value ? TextToFloat(*value).value_or(enDef) : enDef;
}

bool TControlParamsInf::GetParamAsBoolean(const char* Pkey, bool bDef) {
    const std::string* value = Find(Pkey);
    return value ? TextToBoolean(*value).value_or(bDef) : bDef;
}

const char* TControlParamsInf::GetKey(std::int32_t idx) {
    std::int32_t count = GetKeyCount();
    // With two keys the valid indexes are 0 and 1; with none, count - 1 is -1 and any index
    // throws.
    if (idx < 0 || idx > count - 1)
        throw ECorvane("TCallerParamInf.GetKey 下标越界" + std::to_string(idx) + "/" + std::to_string(count));
    // The index counts along the map's own iteration order, not the order in which keys were
    // appended to Fkeys.
    return std::next(FKeyValue.begin(), idx)->first.c_str();
}

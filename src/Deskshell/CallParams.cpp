/*
 * Gives null-tolerant access to one call's page and window parameters. The constructor fetches
 * both interfaces once, and each reader checks its pointer and index before asking the framework.
 */
#include "Deskshell/CallParams.h"

#include "shared/TextValues.h"

TCallParams::TCallParams(IAppContext* context) {
    // Both pointers stay empty, so Count is 0 and the readers return their defaults.
    if (!context) return;
    FCaller = TIntfPtr<IJsCallerInf>::Adopt(context->JsCaller());
    FWindow = TIntfPtr<IControlParamsInf>::Adopt(context->ControlParams());
}

std::int32_t TCallParams::Count() const { return FCaller ? FCaller->FunCount() : 0; }

std::string TCallParams::Text(std::int32_t i) const {
    return i >= 0 && i < Count() ? std::string(FCaller->GetFunParamValue(i)) : std::string();
}

std::int32_t TCallParams::Integer(std::int32_t i, std::int32_t iDef) const {
    return i >= 0 && i < Count() ? FCaller->GetFunParamAsInteger(i, iDef) : iDef;
}

std::int64_t TCallParams::Int64(std::int32_t i, std::int64_t iDef) const {
    // The default also covers text that does not parse as a 64-bit number, not just a missing
    // parameter.
    return i >= 0 && i < Count() ? TextToInt64(FCaller->GetFunParamValue(i)).value_or(iDef) : iDef;
}

std::int32_t TCallParams::WindowKeyCount() const { return FWindow ? FWindow->GetKeyCount() : 0; }

std::string TCallParams::WindowParam(const std::string& key) const {
    return FWindow ? std::string(FWindow->GetParamValue(key.c_str())) : std::string();
}

std::string TCallParams::RetData() const { return FCaller ? std::string(FCaller->GetRetData()) : std::string(); }

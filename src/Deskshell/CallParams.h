#pragma once
// The page parameters and window parameters of one action call, read through its context.
#include <cstdint>
#include <string>

#include "shared/CallContextInf.h"

class TCallParams {
public:
    // A null context has no parameters.
    explicit TCallParams(IAppContext* context);

    std::int32_t Count() const;
    // Parameter i as text / as integer; "" / iDef when absent.
    std::string Text(std::int32_t i) const;
    std::int32_t Integer(std::int32_t i, std::int32_t iDef = 0) const;
    // A 64-bit value (message offsets), read from the parameter's text.
    std::int64_t Int64(std::int32_t i, std::int64_t iDef = 0) const;
    // Window parameters.
    std::int32_t WindowKeyCount() const;
    std::string WindowParam(const std::string& key) const;
    // The call's return data, as a library export set it.
    std::string RetData() const;

private:
    TIntfPtr<IJsCallerInf> FCaller;
    TIntfPtr<IControlParamsInf> FWindow;
};

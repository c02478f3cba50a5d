#pragma once
// One action call: the call's context from the framework and the reply of the action.
#include <string>

#include "shared/CallContextInf.h"

class TCallerContext {
public:
    // Throws ECorvane "TCallerContext.Create 必须传aCallerParam" without a context.
    explicit TCallerContext(IAppContext* aCallerParam);
    TCallerContext(const TCallerContext&) = delete;
    TCallerContext& operator=(const TCallerContext&) = delete;

    IAppContext* iCallerParam() const { return FCallerParam.get(); }
    // The call's argument list and window parameters (new references).
    TIntfPtr<IJsCallerInf> JsCaller() const;
    TIntfPtr<IControlParamsInf> ControlParams() const;

    // The reply (8-bit text), empty at first.
    std::string sRetValue;

private:
    TIntfPtr<IAppContext> FCallerParam;
};

/*
 * Holds one call's framework context, refused when null, so that the accessors can dereference it
 * unchecked and ask it anew for the argument list and window parameters.
 */
#include "Deskshell/CallerContext.h"

#include "platform/Error.h"

TCallerContext::TCallerContext(IAppContext* aCallerParam) : FCallerParam(aCallerParam) {
    if (!aCallerParam) throw ECorvane("TCallerContext.Create 必须传aCallerParam");
}

TIntfPtr<IJsCallerInf> TCallerContext::JsCaller() const {
    return TIntfPtr<IJsCallerInf>::Adopt(FCallerParam->JsCaller());
}

TIntfPtr<IControlParamsInf> TCallerContext::ControlParams() const {
    return TIntfPtr<IControlParamsInf>::Adopt(FCallerParam->ControlParams());
}

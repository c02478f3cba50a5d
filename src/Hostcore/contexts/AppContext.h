#pragma once
// The framework's call context behind IAppContext: one value set and one argument list, made
// with the context and held by it; a part taken through the interface may outlive it.
#include <cstdint>

#include "Hostcore/contexts/ControlParamsInf.h"
#include "Hostcore/contexts/JsCallerInf.h"
#include "shared/CallContextInf.h"

class TAppcontext final : public TInterfacedObject<IAppContext> {
public:
    TAppcontext();

    void* Instance() override { return this; }
    std::int32_t CallerNO() override { return FCallerNO; }
    std::int32_t WebID() override { return FWebID; }
    IControlParamsInf* ControlParams() override { return TIntfPtr(iControlParams).Detach(); }
    IJsCallerInf* JsCaller() override { return TIntfPtr(iJsCaller).Detach(); }

    // Set by the framework, together with the same fields of the argument list.
    std::int32_t FCallerNO = 0;
    std::int32_t FWebID = 0;
    // Direct access for the framework to the two parts (alive as long as the context).
    TControlParamsInf* const FControlParamsInf;
    TJsCallerInf* const FJsCallerInf;

private:
    ~TAppcontext() override = default;

    TIntfPtr<IControlParamsInf> iControlParams;
    TIntfPtr<IJsCallerInf> iJsCaller;
};

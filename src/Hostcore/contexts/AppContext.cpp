/*
 * Creates both parts; the interface pointers keep them alive.
 */
#include "Hostcore/contexts/AppContext.h"

TAppcontext::TAppcontext()
    : FControlParamsInf(new TControlParamsInf),
      FJsCallerInf(new TJsCallerInf),
      iControlParams(FControlParamsInf),
      iJsCaller(FJsCallerInf) {}

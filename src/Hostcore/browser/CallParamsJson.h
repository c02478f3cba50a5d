#pragma once
// A page call's arguments as the host reads them: added to the context's argument list and
// written as the call record {"FunName","WebID","CallerNo","paramTypes","paramValues"}.
#include <cstddef>
#include <string>

#include "Hostcore/contexts/AppContext.h"
#include "engine/CefValues.h"

// Items `first` to n-3 of the message (the last two are the reply key and the call number).
std::string BuildCallParamsJson(std::size_t first, const std::string& funName, const engine::ICefProcessMessage& message,
                                std::int32_t callNo, TAppcontext& context);

/*
 * Looks a key up in the answer text, then in the control parameters; an empty value falls through
 * like a missing one.
 */
#include "Hostcore/browser/EventReply.h"

#include "Hostcore/contexts/ControlParamsInf.h"
#include "shared/KeyValueText.h"

std::string EventReplyValue(TAppcontext& context, const std::string& reply, const std::string& key) {
    if (std::string value = GetKeyValueA(reply, key); !value.empty()) return value;
    const char* value = context.FControlParamsInf->GetParamValue(key.c_str());
    return value ? value : "";
}

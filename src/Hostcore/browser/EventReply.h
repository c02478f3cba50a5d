#pragma once
// Values a host gives back for a host event it answered.
#include <string>

#include "Hostcore/contexts/AppContext.h"

// `key` from the answer: a caller process answers with a text of key/value pairs, which wins
// when it holds a value for the key; otherwise the event's control parameter, which the host's
// callback may have changed (it starts as the value the view sent).
std::string EventReplyValue(TAppcontext& context, const std::string& reply, const std::string& key);

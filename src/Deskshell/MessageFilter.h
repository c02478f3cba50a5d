#pragma once
// Which fetched messages reach the page: discarded and expired ones and cancellations do not.
#include <string>

#include "shared/json/Json.h"

// `now`: the local time written "YYYY-MM-DD hh:mm:ss".
bool FilterMessage(const cvjson::TJson& message, const std::string& now);
// The system clock's local time in that form.
std::string LocalTimeText();
// The filter handed to the push-message library: one message as a JSON object text, judged
// against the system clock. A text that is no JSON object is kept, as a message of no known type.
bool QueryFilterMessage(const char16_t* messageObj);

#pragma once
// A compact JSON object of names and typed values, as replies to pages are written.
#include <string>
#include <vector>

#include "shared/ConstArray.h"

// Empty when the lists differ in length; an absent value (a null pointer) is the string "null".
// A kind with no JSON form fails with ECorvane("not support type: %d").
std::string PairsToJson(const std::vector<std::string>& names, const TConstArray& values);

// {"Logined": logined, "Msg": msg}
std::string AccountReply(bool logined, const std::string& msg);

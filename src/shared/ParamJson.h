#pragma once
// The packed-argument text: {"paramTypes":[codes...],"paramValues":[values...]}.
// Codes: 0 integer, 1 boolean, 3 floating point, 4 text.
#include <string>
#include <vector>

#include "shared/ConstArray.h"
#include "shared/json/Json.h"
#include "shared/VariantValue.h"

enum TParamTypeCode : int { ptInteger = 0, ptBoolean = 1, ptFloat = 3, ptString = 4 };

// Both fail with ECorvane("not support type: %d") for a kind they do not map; no text then.
// One value as the packed text writes it (a null pointer as the empty text), with its code.
cvjson::TJson ConstToJson(const TVarRec& value, TParamTypeCode* code = nullptr);
std::string ConstsToParamJson(const TConstArray& values);
std::string VariantsToParamJson(const std::vector<TVariantValue>& values);

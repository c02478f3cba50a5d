#pragma once
// Typed values into the argument list of a call context.
#include "shared/CallContextInf.h"
#include "shared/ConstArray.h"

// One AddParams per value, in order: integers code 0, booleans 1, floating point and currency 3,
// 64-bit integers as floating point with code 0, every kind of character and text as text with
// code 4, a null pointer as the text "null" with code 4. Any other kind throws ECorvane
// "not support type: <kind>"; values added before it stay. Answers true.
bool FillJsCallerInf(IJsCallerInf* aParams, const TConstArray& Args);

#pragma once
// The script side of TCorvaneParams: the class scripts declare against, and script values over
// host lists. Variants cross as TVariantValue.
#include "Hostcore/script/CorvaneObject.h"
#include "script/Classes.h"

const script::ImportSet& TPSImport_Corvane_Classes();
// A script object over a list the host keeps (not freed by the script).
script::Value WrapCorvaneParams(TCorvaneParams* params);

script::Value VariantToScript(const TVariantValue& v);
// Objects, arrays, sets and records have no Variant form: raises a script error.
TVariantValue ScriptToVariant(const script::Value& v);

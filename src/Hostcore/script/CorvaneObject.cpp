/*
 * A bounds-checked list of Variants: GetV and SetV call CheckIndex before touching the vector, so
 * with three items 0 to 2 pass, while -1 and 3 throw.
 */
#include "Hostcore/script/CorvaneObject.h"

#include <string>

#include "platform/Error.h"

void TCorvaneParams::CheckIndex(int Index) const {
    if (Index < 0 || Index >= Count()) throw ECorvane("Index out of bounds (" + std::to_string(Index) + ")");
}

TVariantValue TCorvaneParams::GetV(int Index) const {
    CheckIndex(Index);
    return FParams[static_cast<std::size_t>(Index)];
}

void TCorvaneParams::SetV(int Index, const TVariantValue& Value) {
    CheckIndex(Index);
    FParams[static_cast<std::size_t>(Index)] = Value;
}

#pragma once
// TCorvaneParams: a list of Variant values that scripts and host code pass to each other.
#include <vector>

#include "shared/VariantValue.h"

class TCorvaneParams {
public:
    TCorvaneParams() = default;
    ~TCorvaneParams() = default;

    int Count() const { return static_cast<int>(FParams.size()); }
    void AddV(const TVariantValue& Value) { FParams.push_back(Value); }
    // An index outside 0 .. Count - 1 raises ECorvane.
    TVariantValue GetV(int Index) const;
    void SetV(int Index, const TVariantValue& Value);

private:
    void CheckIndex(int Index) const;
    std::vector<TVariantValue> FParams;
};

/*
 * Keeps the pairs in a vector searched from the front, so a lookup costs more as the list grows.
 * SetValue looks a name up before adding it, so no two entries differ only in letter case.
 */
#include "Hostcore/portico/NameValueList.h"

#include <algorithm>

#include "platform/CodePage.h"

namespace {

template <typename Items>
auto FindName(Items& items, std::string_view name) {
    return std::find_if(items.begin(), items.end(),
                        [&](const TNameValueList::TPair& p) { return platform::SameTextAscii(p.first, name); });
}

}  // namespace

void TNameValueList::SetValue(std::string_view name, std::string_view value) {
    auto it = FindName(FItems, name);
    // An empty value is not stored, so "" from Value means the name is absent.
    if (value.empty()) {
        if (it != FItems.end()) FItems.erase(it);
        return;
    }
    if (it != FItems.end())
        it->second = value;
    else
        FItems.emplace_back(std::string(name), std::string(value));
}

std::string TNameValueList::Value(std::string_view name) const {
    auto it = FindName(FItems, name);
    return it == FItems.end() ? std::string() : it->second;
}

bool TNameValueList::Contains(std::string_view name) const {
    return FindName(FItems, name) != FItems.end();
}

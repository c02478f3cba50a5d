#pragma once
// An ordered list of name=value pairs; names compared without regard to (ASCII) case.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TNameValueList {
public:
    using TPair = std::pair<std::string, std::string>;

    // A name already present gets the value in place; a new one goes to the end; an empty value
    // removes the name.
    void SetValue(std::string_view name, std::string_view value);
    // "" when absent.
    std::string Value(std::string_view name) const;
    bool Contains(std::string_view name) const;

    void Clear() { FItems.clear(); }
    bool Empty() const { return FItems.empty(); }
    int Count() const { return static_cast<int>(FItems.size()); }
    const std::vector<TPair>& Items() const { return FItems; }

private:
    std::vector<TPair> FItems;
};

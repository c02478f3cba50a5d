/*
 * Keeps pairs in the order they were added and decodes a value when it is read. The methods hold
 * FLock while they run and return copies, so threads may share one list, but a count from
 * GetLength can be out of date by the next call.
 */
#include "Hostcore/native/WebStringMap.h"

#include "Hostcore/native/NativeUrl.h"
#include "platform/Error.h"

namespace {

WideString Decoded(const WideString& value) { return Utf16(UrlDecodeUtf8(Utf8(value))); }

}  // namespace

std::int32_t TWebStringMap::GetLength() {
    std::lock_guard guard(FLock);
    return static_cast<std::int32_t>(FMap.size());
}

// The first pair with the key wins. An unknown key gives an empty text, just like an empty value;
// Find tells the two apart.
WideString TWebStringMap::GetEnumerate(const WideString& Key) {
    std::lock_guard guard(FLock);
    for (const auto& [k, v] : FMap)
        if (k == Key) return Decoded(v);
    return {};
}

WideString TWebStringMap::GetKey(std::int32_t Index) {
    std::lock_guard guard(FLock);
    if (Index < 0 || static_cast<std::size_t>(Index) >= FMap.size()) throw ECorvane("list index out of bounds");
    return FMap[static_cast<std::size_t>(Index)].first;
}

WideString TWebStringMap::GetValue(std::int32_t Index) {
    std::lock_guard guard(FLock);
    if (Index < 0 || static_cast<std::size_t>(Index) >= FMap.size()) throw ECorvane("list index out of bounds");
    return Decoded(FMap[static_cast<std::size_t>(Index)].second);
}

bool TWebStringMap::Find(const WideString& Key) {
    std::lock_guard guard(FLock);
    for (const auto& pair : FMap)
        if (pair.first == Key) return true;
    return false;
}

// Adds without replacing: a second value for a key is stored, but GetEnumerate goes on answering
// the first.
void TWebStringMap::Append(const WideString& Key, const WideString& Value) {
    std::lock_guard guard(FLock);
    FMap.emplace_back(Key, Value);
}

void TWebStringMap::Clear() {
    std::lock_guard guard(FLock);
    FMap.clear();
}

std::vector<std::pair<WideString, WideString>> TWebStringMap::Pairs() {
    std::lock_guard guard(FLock);
    return FMap;
}

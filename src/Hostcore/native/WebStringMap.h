#pragma once
// Key/value pairs handed to plug-ins (headers, query parameters, sessions). Values are
// percent-decoded whenever they are read, whoever stored them.
#include <mutex>
#include <utility>
#include <vector>

#include "Hostcore/native/WebBase.h"

class TWebStringMap : public TWebBase<TWebStringMap, IWebSession> {
public:
    static constexpr TGUID kOwnIID = {0x5C1E0A31, 0x2B7D, 0x4C8E, {0x9A, 0x10, 0x44, 0x6D, 0x21, 0x0B, 0x7E, 0x01}};
    TWebStringMap() = default;
    explicit TWebStringMap(std::vector<std::pair<WideString, WideString>> pairs) : FMap(std::move(pairs)) {}

    std::int32_t GetLength() override;
    WideString GetEnumerate(const WideString& Key) override;
    // Raise ECorvane for an index outside the list.
    WideString GetKey(std::int32_t Index) override;
    WideString GetValue(std::int32_t Index) override;
    bool Find(const WideString& Key) override;
    void Append(const WideString& Key, const WideString& Value) override;
    void Clear() override;

    // The pairs as stored (not decoded).
    std::vector<std::pair<WideString, WideString>> Pairs();

private:
    // A session is shared by every call of a plug-in, whatever thread they run on.
    std::mutex FLock;
    std::vector<std::pair<WideString, WideString>> FMap;
};

// The store that outlives single requests: one per plug-in library, one shared by all.
using TWebSession = TWebStringMap;

#pragma once
// The engine's cookie store as the engine's own network requests use it: read for an address and
// written from answers, from any thread but the UI thread (the store is reached there).
#include <string>
#include <utility>
#include <vector>

namespace engine::wk {

struct TStoredCookie {
    std::string domain;  // a leading "." for a domain cookie, none for a host-only one
    std::string path, name, value;
    bool secure = false;
};

// The cookies the store would send to `url`; none when the engine has not started or the store
// does not answer within `timeoutMs`.
std::vector<TStoredCookie> StoredCookiesFor(const std::string& url, int timeoutMs);

// Each "Set-Cookie" value with the address that answered it, stored as that answer sets it;
// returns once the store has taken them (or after `timeoutMs`).
void StoreSetCookies(const std::vector<std::pair<std::string, std::string>>& answered, int timeoutMs);

}  // namespace engine::wk

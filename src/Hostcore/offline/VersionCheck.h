#pragma once
// At start-up: the server's version text against the one kept in "version.txt" beside the cache.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

enum class TVersionAnswer { Keep, Clear, TimedOut };

// Where the fetcher leaves the version text; the waiter reads `text` only once `signalled`.
struct TVersionReply;

// The version fetcher: a thread of its own that fetches `sVerUrl` with a fresh HTTP client, puts
// the text into the reply and signals it. It ends (and frees itself) on its own; a waiter that
// gave up does not wait for it.
class TGetHostVersion {
public:
    static void Start(std::shared_ptr<TVersionReply> reply, const std::string& sVerUrl);
};

// Fetches the version text, waiting at most `timeoutMs` in 5 ms steps and calling `pump` between
// them (the window messages of the main thread). An answer without "version" keeps the cache; a
// different one is written to `sBaseRoot` + "version.txt" (after the caller cleared the folders:
// see `CommitVersion`) and answers Clear. `newVersion` gets the text to commit.
TVersionAnswer CheckVersion(const std::string& sBaseRoot, const std::string& sVerUrl, std::uint32_t timeoutMs,
                            const std::function<void()>& pump, std::string& newVersion);

// Writes the new version text, replacing "version.txt" whole.
void CommitVersion(const std::string& sBaseRoot, const std::string& text);

#pragma once
// Zip archives of the native scheme: opened on first use and kept open, their entries found by
// name without regard to letter case.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

class TNativeZipReader;

// Archive path -> open reader. Safe to use from several threads.
class TNativeZipCache {
public:
    TNativeZipCache();
    ~TNativeZipCache();
    TNativeZipCache(const TNativeZipCache&) = delete;
    TNativeZipCache& operator=(const TNativeZipCache&) = delete;

    // The bytes of the entry `entryName` ("/" or "\" between folders) of the archive at `path`:
    // nothing when the archive has no such entry. Raises ECorvane with "file unzip failed." when
    // the entry cannot be extracted, and with the reader's text when the archive cannot be read.
    std::optional<std::string> Extract(const std::string& path, const std::string& entryName);
    void Clear();

private:
    std::shared_ptr<TNativeZipReader> Reader(const std::string& path);
    std::mutex FLock;
    std::unordered_map<std::string, std::shared_ptr<TNativeZipReader>> FReaders;
};

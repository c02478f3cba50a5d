/*
 * Reads entries out of zip archives and keeps each opened archive with an index of its entries.
 * TNativeZipCache maps a path to a shared reader and passes the extraction on to it. The cache's
 * lock covers only the map and each reader's lock covers its own archive, so a long extraction
 * does not hold up work on other archives.
 */
#include "Hostcore/native/NativeZipCache.h"

#include <algorithm>
#include <minizip/unzip.h>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Error.h"

namespace {

// Used both to build the index and to search it, so the two agree: "Docs\A.TXT" and "docs/a.txt"
// give the same key.
std::string EntryKey(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    return platform::LowerAscii(name);
}

}  // namespace

// One open archive and its entry index; one extraction at a time.
class TNativeZipReader {
public:
    explicit TNativeZipReader(const std::string& path) : FZip(unzOpen64(path.c_str())) {
        if (!FZip) throw ECorvane("zip file [" + path + "] cannot be read.");
        for (int rc = unzGoToFirstFile(FZip); rc == UNZ_OK; rc = unzGoToNextFile(FZip)) {
            char name[4096];
            unz_file_info64 info;
            // An entry whose details cannot be read is left out of the index, and a later request
            // for it finds nothing.
            if (unzGetCurrentFileInfo64(FZip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) continue;
            unz64_file_pos pos;
            if (unzGetFilePos64(FZip, &pos) != UNZ_OK) continue;
            FEntries.emplace(EntryKey(name), pos);  // the first of equal names wins
        }
    }
    ~TNativeZipReader() { unzClose(FZip); }

    std::optional<std::string> Extract(const std::string& entryName) {
        // Held for the whole extraction, because the handle has one current entry and one read
        // position.
        std::lock_guard guard(FLock);
        auto it = FEntries.find(EntryKey(entryName));
        if (it == FEntries.end()) return std::nullopt;
        unz64_file_pos pos = it->second;
        unz_file_info64 info;
        if (unzGoToFilePos64(FZip, &pos) != UNZ_OK ||
            unzGetCurrentFileInfo64(FZip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(FZip) != UNZ_OK)
            throw ECorvane("file unzip failed.");
        std::string bytes;
        // The declared size is only a hint for the reservation, capped at 1 GiB; a longer body
        // still grows the string.
        bytes.reserve(static_cast<std::size_t>(std::min<ZPOS64_T>(info.uncompressed_size, 1u << 30)));
        std::vector<char> buffer(256 * 1024);
        int got = 0;
        while ((got = unzReadCurrentFile(FZip, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
            bytes.append(buffer.data(), static_cast<std::size_t>(got));
        // The CRC is checked when the entry is closed after its last byte.
        const int closed = unzCloseCurrentFile(FZip);
        // `got` is 0 at the normal end of the data and negative after an error.
        if (got < 0 || closed != UNZ_OK || bytes.size() != info.uncompressed_size) throw ECorvane("file unzip failed.");
        return bytes;
    }

private:
    unzFile FZip;
    std::mutex FLock;
    std::unordered_map<std::string, unz64_file_pos> FEntries;
};

TNativeZipCache::TNativeZipCache() = default;
TNativeZipCache::~TNativeZipCache() = default;

std::shared_ptr<TNativeZipReader> TNativeZipCache::Reader(const std::string& path) {
    {
        std::lock_guard guard(FLock);
        auto it = FReaders.find(path);
        if (it != FReaders.end()) return it->second;
    }
    // Two threads may open the same archive at once; emplace keeps the first reader and the other
    // closes when its last owner lets go. A failed open throws before anything is stored, so the
    // next call tries again.
    auto reader = std::make_shared<TNativeZipReader>(path);  // opened outside the lock
    std::lock_guard guard(FLock);
    return FReaders.emplace(path, reader).first->second;
}

std::optional<std::string> TNativeZipCache::Extract(const std::string& path, const std::string& entryName) {
    return Reader(path)->Extract(entryName);
}

// An extraction under way holds its own reference, so its reader closes only after it has
// finished.
void TNativeZipCache::Clear() {
    std::lock_guard guard(FLock);
    FReaders.clear();
}

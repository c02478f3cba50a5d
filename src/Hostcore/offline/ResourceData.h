#pragma once
// One resource of the offline cache: the record of a handled request and, once stored, an entry
// of a buffer folder's index.
#include <cstdint>
#include <string>

struct TCvResoureData {
    std::string sUrl;
    std::string sFileName;
    std::string sFileExt;
    bool bFinished = false;
    bool bNeedSave = false;
    bool bIsPsScript = false;
    std::int64_t iTotal = 0;
    std::string mResource;  // the content
    std::uintptr_t iCefHandle = 0;
    std::string sBufferDir;
    std::string sBufferHost;
    std::string sStoreRoot;  // ends with "/"
    std::string sStoreFileName;
    std::string sIndexKey;
    std::string MimeType;  // "500": not cached while the network is down
    std::string sLastModify;
    std::uint32_t iBeginLoad = 0;
    int iHttpStatus = 200;       // of the network answer
    bool bRangeRequest = false;  // the request asked for a part of the resource
};
using PCvResoureData = TCvResoureData*;

// Frees the record with its content.
void DisposeRes(PCvResoureData pRes);

// The cache key: `catchKey` (a server-given key) when not empty, else the URL after the matched
// host prefix without its "&_" parameters; lower-cased (A-Z only).
std::string MakeCacheKey(const TCvResoureData& res, const std::string& catchKey);

// A URL without a query, or whose query holds no "time=" (any case).
bool IsCacheableUrl(const std::string& url);

// Partial answers and answers to range requests are never stored; a server error does not
// replace a good entry.
bool StoreAllowed(const TCvResoureData& rec, bool replacesGoodEntry);

// A content file name as the store makes it: a braced GUID, nothing else (no path can hide in it).
bool IsBracedGuidName(const std::string& name);

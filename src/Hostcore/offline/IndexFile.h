#pragma once
// "MainIndex.idx": version 1, the entry count, then each entry's fields, little-endian.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Hostcore/offline/ResourceData.h"

inline constexpr const char* kIndexFileName = "MainIndex.idx";

// The file's bytes for these entries, in their order.
std::string WriteIndexBytes(const std::vector<const TCvResoureData*>& entries);

struct TIndexHeader {
    std::int32_t version = 0;
    std::int32_t count = 0;
};

// Reads `bytes`: `onHeader` gets version and count; when both are above 0, each entry read goes
// to `onEntry` (with an empty content and `sStoreRoot` = `folder`) as soon as it is complete.
// Throws ECorvane at a truncated or corrupt entry; what was handed out before stays handed out.
void ReadIndexBytes(const std::string& bytes, const std::string& folder,
                    const std::function<void(const TIndexHeader&)>& onHeader,
                    const std::function<void(PCvResoureData)>& onEntry);

/*
 * Turns index entries into one byte string and back again. Writer and reader walk the same ten
 * fields in the same order with no field tags, so a field added, dropped or moved on one side has
 * to change on the other too, or the fields after it are read from wrong offsets.
 */
#include "Hostcore/offline/IndexFile.h"

#include <memory>
#include <sstream>

#include "Hostcore/u_public.h"

std::string WriteIndexBytes(const std::vector<const TCvResoureData*>& entries) {
    std::ostringstream out(std::ios::binary);
    WriteInt32(out, 1);
    WriteInt32(out, static_cast<std::int32_t>(entries.size()));
    for (const TCvResoureData* e : entries) {
        WriteAnsiStr(out, e->sUrl);
        WriteAnsiStr(out, e->sFileExt);
        WriteByte(out, e->bIsPsScript ? 1 : 0);
        WriteInt64(out, e->iTotal);
        WriteAnsiStr(out, e->sBufferDir);
        WriteAnsiStr(out, e->sBufferHost);
        WriteAnsiStr(out, e->sIndexKey);
        WriteAnsiStr(out, e->sStoreFileName);
        WriteAnsiStr(out, e->MimeType);
        WriteAnsiStr(out, e->sLastModify);
    }
    return out.str();
}

void ReadIndexBytes(const std::string& bytes, const std::string& folder,
                    const std::function<void(const TIndexHeader&)>& onHeader,
                    const std::function<void(PCvResoureData)>& onEntry) {
    std::istringstream in(bytes, std::ios::binary);
    TIndexHeader header;
    header.version = ReadInt32(in);
    header.count = ReadInt32(in);
    onHeader(header);
    if (header.version <= 0 || header.count <= 0) return;
    for (std::int32_t i = 0; i < header.count; ++i) {
        auto e = std::make_unique<TCvResoureData>();
        e->sUrl = ReadAnsiStr(in);
        e->sFileExt = ReadAnsiStr(in);
        e->bIsPsScript = ReadByte(in) != 0;
        e->iTotal = ReadInt64(in);
        e->sBufferDir = ReadAnsiStr(in);
        e->sBufferHost = ReadAnsiStr(in);
        e->sIndexKey = ReadAnsiStr(in);
        e->sStoreFileName = ReadAnsiStr(in);
        e->MimeType = ReadAnsiStr(in);
        e->sLastModify = ReadAnsiStr(in);
        // The folder isn't among the written fields; it comes from the caller, so entries follow
        // the store to wherever it was opened.
        e->sStoreRoot = folder;
        // Up to here the unique_ptr frees a half-read entry when a read throws; from here on the
        // callback owns it.
        onEntry(e.release());
    }
}

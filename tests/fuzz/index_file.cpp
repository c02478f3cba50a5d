// The offline cache's index file: any bytes either read as entries or fail with the system's own
// error, the entries read so far staying whole; entries written out read back the same.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Hostcore/offline/IndexFile.h"
#include "fuzz/FuzzCheck.h"
#include "platform/Error.h"

namespace {

// Owns the entries a read hands over. The deleter is a plain function pointer, so each element has
// to be given DisposeRes when it is added.
struct Entries {
    std::vector<std::unique_ptr<TCvResoureData, void (*)(PCvResoureData)>> list;
    void Add(PCvResoureData entry) { list.emplace_back(entry, DisposeRes); }
    // The pointers are borrowed, in list order, and hold only while this Entries keeps its
    // elements.
    std::vector<const TCvResoureData*> View() const {
        std::vector<const TCvResoureData*> out;
        for (const auto& e : list) out.push_back(e.get());
        return out;
    }
};

bool SameEntry(const TCvResoureData& a, const TCvResoureData& b) {
    return a.sUrl == b.sUrl && a.sBufferDir == b.sBufferDir && a.sBufferHost == b.sBufferHost && a.sFileExt == b.sFileExt && a.iTotal == b.iTotal &&
           a.bIsPsScript == b.bIsPsScript && a.sStoreFileName == b.sStoreFileName && a.sIndexKey == b.sIndexKey &&
           a.MimeType == b.MimeType && a.sLastModify == b.sLastModify;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Entries first;
    // If the reader hands over two entries and then throws, first keeps both and the round trip
    // below runs on them.
    try {
        ReadIndexBytes(bytes, "/cache/", [](const TIndexHeader&) {}, [&](PCvResoureData e) { first.Add(e); });
    } catch (const ECorvane&) {
    }
    const std::string written = WriteIndexBytes(first.View());
    Entries second;
    // No try here: bytes the writer produced must read back, so an ECorvane leaves the function as
    // a failure.
    ReadIndexBytes(written, "/cache/", [](const TIndexHeader&) {}, [&](PCvResoureData e) { second.Add(e); });
    // Compared before the loop, which indexes second.list by positions of first.list.
    FUZZ_CHECK(second.list.size() == first.list.size());
    for (std::size_t i = 0; i < first.list.size(); ++i) FUZZ_CHECK(SameEntry(*first.list[i], *second.list[i]));
    // Byte equality also catches a change in order or in written data that SameEntry does not
    // compare.
    FUZZ_CHECK(WriteIndexBytes(second.View()) == written);
    return 0;
}

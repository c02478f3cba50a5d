/*
 * Looks an extension up in one constant table that gives both the mime type and whether the
 * content is gzip-compressed. The lookup compares exactly, so callers pass the extension in lower
 * case and with its dot, as ResolveNativeTarget does. There is no state to lock.
 */
#include "Hostcore/native/NativeMimeTypes.h"

#include "shared/native/WebNativeIntf.h"

namespace {

struct TMimeEntry {
    std::string_view ext, mime;
    bool gzip;
};

// A gzip variant carries the type of its decoded content: ".gzjs" and ".jsgz" are both
// application/javascript, and the flag tells them from ".js".
constexpr TMimeEntry kMimeTable[] = {
    {".zip", "application/zip", false},
    {".js", "application/javascript", false},
    {".gzjs", "application/javascript", true},
    {".jsgz", "application/javascript", true},
    {".json", "application/json", false},
    {".gzjson", "application/json", true},
    {".jsongz", "application/json", true},
    {".html", "text/html", false},
    {".htm", "text/html", false},
    {".gzhtml", "text/html", true},
    {".htmlgz", "text/html", true},
    {".gzhtm", "text/html", true},
    {".htmgz", "text/html", true},
    {".css", "text/css", false},
    {".gzcss", "text/css", true},
    {".cssgz", "text/css", true},
    {".txt", "text/plain", false},
    {".xml", "text/xml", false},
    {".png", "image/png", false},
    {".bmp", "image/bmp", false},
    {".jpg", "image/jpeg", false},
    {".jpeg", "image/jpeg", false},
    {".gif", "image/gif", false},
    {".ico", "image/x-icon", false},
    {".mp3", "audio/mpeg", false},
    {".mp4", "video/mp4", false},
    {".flv", "video/x-flv", false},
};

const TMimeEntry* Find(std::string_view ext) {
    for (const TMimeEntry& e : kMimeTable)
        if (e.ext == ext) return &e;
    // Null stands for an unknown extension; MimeTypeForExt turns it into the general binary type
    // and IsGzipExt into false.
    return nullptr;
}

}  // namespace

std::string MimeTypeForExt(std::string_view ext, IWebResponse* response) {
    const TMimeEntry* e = Find(ext);
    if (!e) return "application/octet-stream";
    if (e->gzip && response) {
        // Adopt takes over the reference that GetHeaderMap returns, so it is released at the end
        // of this block.
        TIntfPtr<IWebStringMap> headers = TIntfPtr<IWebStringMap>::Adopt(response->GetHeaderMap());
        headers->Append(u"Content-Encoding", u"gzip");
    }
    return std::string(e->mime);
}

bool IsGzipExt(std::string_view ext) {
    const TMimeEntry* e = Find(ext);
    return e && e->gzip;
}

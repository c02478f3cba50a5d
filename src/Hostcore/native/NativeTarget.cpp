/*
 * Turns a URL into a checked file target, or into a refusal with status and text. The URL is
 * normalised and split, its form decides the base folder, and the path is divided into a file and
 * an inner path. The file is then looked up, its links are resolved, and the real path must lie
 * under the real base. The kind is chosen last, so a target that is not Refused has passed all
 * these checks.
 */
#include "Hostcore/native/NativeTarget.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#include "Hostcore/native/NativeMimeTypes.h"
#include "Hostcore/native/NativeSchemeState.h"
#include "platform/CodePage.h"
#include "platform/Drives.h"
#include "platform/FileNames.h"

namespace {

constexpr std::string_view kNativeTypes = "application/nativecode";

// Applied to the decoded path, so an escaped %00 is caught too; it would end the C string given to
// stat early.
bool HasControlCharacter(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Under `base` after every link is followed (base itself does not count).
bool Confined(const std::string& real, const std::string& base) {
    std::string realBase = RealPath(base);
    if (realBase.empty()) return false;
    // The slash keeps neighbours apart: with base "/srv/app", the file "/srv/app2/x" would
    // otherwise match as a prefix.
    if (realBase.back() != '/') realBase += '/';
    return real.size() > realBase.size() && real.compare(0, realBase.size(), realBase) == 0;
}

// The end of the first path component that ends with `ext` (exact letter case), or npos.
std::size_t ContainerEnd(const std::string& path, std::string_view ext) {
    std::size_t at = 0;
    while ((at = path.find(ext, at)) != std::string::npos) {
        const std::size_t end = at + ext.size();
        // A match inside a longer name does not count: in "lib.dllx/a.dll/b" the first ".dll" is
        // followed by "x", so the search goes on and answers 14, the end of "a.dll".
        if (end == path.size() || path[end] == '/') return end;
        at = end;
    }
    return std::string::npos;
}

}  // namespace

TNativeTarget RefusedTarget(int status, std::string text) {
    TNativeTarget t;
    t.Status = status;
    t.StatusText = std::move(text);
    return t;
}

std::string NativeDriveRoot(char letter) {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (const platform::Drive& d : platform::ListDrives())
        if (d.letter == letter) return d.root;
    return {};
}

TNativeTarget ResolveNativeTarget(const std::string& urlIn, const std::string& method,
                                  const std::function<std::string()>& root) {
    if (method.empty()) return RefusedTarget(400, "bad request: method is empty!");
    std::string url = urlIn;
    for (std::string_view prefix : {std::string_view("https://native//"), std::string_view("http://native//")}) {
        if (url.compare(0, prefix.size(), prefix) == 0) {
            url = "native://" + url.substr(prefix.size());
            break;
        }
    }
    TNativeTarget t;
    if (!CrackNativeUrl(url, t.Parts) || !platform::SameTextAscii(t.Parts.Scheme, "native"))
        return RefusedTarget(400, "bad request: url not correct!");
    const std::string path = UrlDecodeUtf8(t.Parts.Path);
    if (HasControlCharacter(path)) return RefusedTarget(400, "bad request: url not correct!");

    std::string base, rel;
    // Two slashes after the host select a fixed base: the module folder for "public", otherwise a
    // drive. With one slash the host is the first folder of a relative path: host "app" and path
    // "/main.js" give "app/main.js".
    const bool doubleSlash = path.size() >= 2 && (path[0] == '/' || path[0] == '\\') && (path[1] == '/' || path[1] == '\\');
    if (doubleSlash && t.Parts.Host == "public") {
        base = NativeModuleFolder();
        rel = ResolveNativePath(path);
    } else if (doubleSlash) {
        t.DriveForm = true;
        // A host that is not a single letter leaves base empty and is refused like an unknown
        // drive.
        if (t.Parts.Host.size() == 1) base = NativeDriveRoot(t.Parts.Host[0]);
        if (base.empty()) return RefusedTarget(404, "Not found!");
        rel = ResolveNativePath(path);
    } else {
        rel = ResolveNativePath(t.Parts.Host + path);
    }
    if (std::size_t hash = rel.find('#'); hash != std::string::npos) rel.erase(hash);

    // "data.zip/css/a.css" is cut at 8 into the file "data.zip" and the SubPath "css/a.css". The
    // extensions are tried in this order over the whole path, so "a.zip/b.dll" is taken as a
    // library in a folder named "a.zip".
    for (std::string_view ext : {std::string_view(".dll"), std::string_view(".exe"), std::string_view(".zip")}) {
        const std::size_t end = ContainerEnd(rel, ext);
        if (end == std::string::npos) continue;
        if (end < rel.size()) {
            t.SubPath = rel.substr(end + 1);
            rel.erase(end);
        }
        break;
    }

    const std::size_t slash = rel.rfind('/');
    const std::size_t dot = rel.rfind('.');
    std::string ext;
    // The dot must come after the last slash: "v1.2/readme" has no extension.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ext = platform::LowerAscii(rel.substr(dot));
    // Empty when nothing but an extension is left, as for ".js", or when the path itself is empty.
    const std::string stem = rel.substr(0, rel.size() - ext.size());
    if (stem.empty()) return RefusedTarget(400, "bad request: file ext is empty!");

    const bool library = ext == ".dll" || ext == ".exe";
    if (library) {
        t.MimeType = kNativeTypes;
    } else {
        t.MimeType = MimeTypeForExt(ext);
        t.Gzip = IsGzipExt(ext);
    }
    if (base.empty()) base = root();
    std::string file = platform::JoinPath(base, rel);
    // From here the name may differ from the one in the URL; the extension and mime type were
    // settled before the mapping.
    if (library) file = platform::ExtractFilePath(file) + platform::MapFileName(platform::ExtractFileName(file));

    struct stat st{};
    // stat follows links, so a link to a regular file passes here and is judged by its real path
    // below. A missing file answers 404 before the 403 check is reached.
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return RefusedTarget(404, "Not found!");
    t.Path = RealPath(file);
    if (t.Path.empty()) return RefusedTarget(404, "Not found!");
    if (!Confined(t.Path, base)) return RefusedTarget(403, "forbidden!");

    // A library with neither an inner path nor the method "nrequire" is served as a file, and so
    // is an archive without an inner path.
    if (library && (!t.SubPath.empty() || platform::SameTextAscii(method, "nrequire"))) t.Kind = TNativeTargetKind::Plugin;
    else if (t.MimeType == "application/zip" && !t.SubPath.empty()) t.Kind = TNativeTargetKind::ZipEntry;
    else t.Kind = TNativeTargetKind::File;
    return t;
}

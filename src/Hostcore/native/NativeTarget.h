#pragma once
// What a native URL names: a plain file, an entry of a zip archive or a plug-in library call,
// found under the module folder, a drive root or the browser's root, and never outside it.
#include <functional>
#include <string>

#include "Hostcore/native/NativeUrl.h"

enum class TNativeTargetKind { Refused, File, ZipEntry, Plugin };

struct TNativeTarget {
    TNativeTargetKind Kind = TNativeTargetKind::Refused;
    // Refused: the answer (400 "bad request: ...", 403, 404).
    int Status = 0;
    std::string StatusText;
    std::string Path;     // the file: absolute, links resolved
    std::string SubPath;  // inside the library or archive, "/" between folders
    std::string MimeType;
    bool Gzip = false;    // the extension is a gzip variant: "Content-Encoding: gzip"
    bool DriveForm = false;
    TNativeUrlParts Parts;
};

// The answer of a refused URL; Kind stays Refused.
TNativeTarget RefusedTarget(int status, std::string text);

// Steps from the URL to the file. `root` gives the browser's root folder (trailing "/") and is
// asked only for paths relative to it. The prefixes "http(s)://native//" stand for
// "native://". A library's file name is mapped (Name.dll -> libName.so) when it is looked up.
TNativeTarget ResolveNativeTarget(const std::string& url, const std::string& method,
                                  const std::function<std::string()>& root);

// The folder that a drive letter stands for (trailing "/"); "" for a letter without a drive.
std::string NativeDriveRoot(char letter);

/*
 * Gives scripts whole-file reading and writing, with each path mapped by ScriptPath first and
 * platform failures turned into script errors that name the mapped path.
 */
#include "script/ScriptFiles.h"

#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/FileNames.h"
#include "script/Runtime.h"

namespace script {

std::string ScriptPath(const std::string& path) {
    // System file calls end a name at its first NUL, so the rest of such a path would be dropped
    // silently.
    if (path.find('\0') != std::string::npos) RaiseError("EInOutError", "Invalid file name");
    return platform::MapPath(path);
}

std::string ReadWholeFile(const std::string& path0) {
    std::string path = ScriptPath(path0);
    auto content = platform::ReadWholeFile(path);
    if (!content) RaiseError("EFOpenError", "Cannot open file \"" + path + "\"");
    return std::move(*content);
}

void WriteWholeFile(const std::string& path0, const std::string& data) {
    std::string path = ScriptPath(path0);
    try {
        platform::WriteFileAtomic(path, data);
    } catch (const ECorvane&) {
        RaiseError("EFCreateError", "Cannot create file \"" + path + "\"");
    }
}

}  // namespace script

#include "script/ScriptFiles.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/FileNames.h"
#include "script/Runtime.h"

namespace script {

std::string ScriptPath(const std::string& path) {
    if (path.find('\0') != std::string::npos) RaiseError("EInOutError", "Invalid file name");
    return platform::MapPath(path);
}

std::string ReadWholeFile(const std::string& path0) {
    std::string path = ScriptPath(path0);
    std::ifstream in(path, std::ios::binary);
    if (!in || platform::DirectoryExists(path)) RaiseError("EFOpenError", "Cannot open file \"" + path + "\"");
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteWholeFile(const std::string& path0, const std::string& data) {
    std::string path = ScriptPath(path0);
    std::string tmp = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) RaiseError("EFCreateError", "Cannot create file \"" + path + "\"");
        out << data;
        out.flush();
        if (!out) {
            out.close();
            std::remove(tmp.c_str());
            RaiseError("EFCreateError", "Cannot create file \"" + path + "\"");
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        RaiseError("EFCreateError", "Cannot create file \"" + path + "\"");
    }
}

}  // namespace script

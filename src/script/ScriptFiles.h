#pragma once
// File access of the import units: Windows paths are mapped, writes are atomic.
#include <string>

namespace script {

std::string ScriptPath(const std::string& path);        // a script's path as this system names it
std::string ReadWholeFile(const std::string& path);     // raises EFOpenError
void WriteWholeFile(const std::string& path, const std::string& data);  // raises EFCreateError

}  // namespace script

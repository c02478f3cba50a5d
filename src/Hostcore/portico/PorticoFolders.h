#pragma once
// The two folders of the framework, both with a trailing "/": the Hostcore folder (beside the
// library file: the program's INI file, the manifest, the offline buffers) and the program folder.
#include <string>

std::string HostcoreFolder();
std::string ProgramFolderPath();
// The Hostcore folder + the program's file name with its extension changed to ".ini".
std::string ProgramIniFileName();
// "name.ext" -> "name" + ext; a name without extension gets it appended.
std::string ChangeFileExt(const std::string& fileName, const std::string& ext);

// Tests: put the Hostcore folder elsewhere ("" restores the library's own folder).
void SetHostcoreFolderForTests(const std::string& folder);

#pragma once
// How the Windows file names and paths the system uses become Linux ones.
#include <string>
#include <string_view>

namespace platform {

// "Name.dll" -> "libName.so", "Name.exe" -> "Name" (extensions compared without regard to case);
// a few libraries have a fixed Linux name of their own; everything else is kept.
std::string MapFileName(std::string_view name);

// The folder that stands for the fixed Windows roots: $CORVANE_SYSTEM_ROOT, else "/opt".
// Without a trailing "/".
std::string SystemRoot();

// "\" -> "/"; a path on the system drive ("C:\...", "C:/...", also "\Windows\...") is placed
// under SystemRoot(); the last component's file name is mapped with MapFileName.
std::string MapPath(std::string_view windowsPath);

// "Absolute" means starts with "/".
bool IsAbsolutePath(std::string_view path);

// Joins a folder and a name with exactly one "/" between them.
std::string JoinPath(std::string_view folder, std::string_view name);

// Folder part with a trailing "/" ("" when there is none); file-name part.
std::string ExtractFilePath(std::string_view path);
std::string ExtractFileName(std::string_view path);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates the folder and its missing parents (mode 0755); true when it exists afterwards.
bool ForceDirectories(const std::string& path);

}  // namespace platform

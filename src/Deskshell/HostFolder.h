#pragma once
// The host program's own folder: where it looks for the framework library, its manifest and the
// libraries named after action namespaces.
#include <optional>
#include <string>

// The running program's folder with a trailing "/", unless a test put another one in its place.
std::string HostProgramFolder();

// Tests: pretend the program lies in `folder` (a trailing "/" is added); nothing restores the real one.
void SetHostProgramFolderForTests(std::optional<std::string> folder);

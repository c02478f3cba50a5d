#pragma once
// Process utilities of the framework: its own folder, other processes, the immediate end.
#include <cstdint>
#include <string>

// Folder of the Hostcore library file itself (not of the program that loaded it), with a
// trailing "/".
std::string GetModuleFolder();

// Executable of another process, at most 260 bytes; "" on any failure.
std::string GetProcessModulePath(std::uint32_t processId);

// Ends the own process at once (exit code 0xFFFFFFFF, i.e. 255); never returns.
[[noreturn]] bool TerminateSelf();

// Loads the application icon; a relative name not found as given is looked up under the parent
// of the program's folder. False on any failure.
bool LoadAppIconFromFile(const std::string& fileName);

// Display name of the system's default language, at most 200 characters.
std::string GetSystemLanguageName();

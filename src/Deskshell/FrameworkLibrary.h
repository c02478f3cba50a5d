#pragma once
// Finding the framework library file and binding its exports by name, under one lock: the first
// binding may happen on any thread.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// The file searched for, as the system names it (mapped to the Linux file name).
inline constexpr const char* kFrameworkLibraryName = "Hostcore.dll";

class TFrameworkLibrary {
public:
    // hostFolder: the host program's folder, with a trailing "/".
    explicit TFrameworkLibrary(std::string hostFolder);

    // The places searched, in order: beside the program, the common files' engine folder, the
    // program's "CefLib" folder, the fixed engine folder.
    std::vector<std::string> SearchCandidates() const;

    // The known library path; until one is known, the first existing candidate (which becomes
    // known), else the last candidate, which is not remembered.
    std::string ResolveFrameworkPath();

    // The export's address, looked up when the slot is empty and kept there. Throws ECorvane with
    // "<path>未找到！" when the library cannot be loaded, "<path>的函数<name>未找到！" when it
    // lacks the export; the slot then stays empty.
    void* Bind(std::atomic<void*>& slot, const char* name);

    const std::string& HostFolder() const { return FHostFolder; }

private:
    std::string ResolveLocked();
    void* BindFrameworkExport(const std::string& path, const char* name);

    std::string FHostFolder;
    std::mutex FLock;
    std::string FPath;  // empty until a search found a file
};

#pragma once
// One loaded plug-in library: its handle, its two entries, the calls now running in it and its
// session. Loaded and freed on the main thread.
#include <atomic>
#include <string>

#include "Hostcore/native/WebStringMap.h"

class TNativePlugin {
public:
    TNativePlugin() = default;
    // Frees the library on the main thread, unless it is the framework library or the program.
    ~TNativePlugin();
    TNativePlugin(const TNativePlugin&) = delete;
    TNativePlugin& operator=(const TNativePlugin&) = delete;

    // Loads the library at the absolute path APath (the framework library's own file and the
    // program's file are not loaded again: their own handles are taken). False with LastError.
    bool LoadPlugin(const std::string& APath);

    void* Handle() const { return FHandle; }
    TNativeLoadResource LoadResource() const { return FLoadResource; }
    TNativeResourceRequire ResourceRequire() const { return FResourceRequire; }
    const std::string& LastError() const { return FLastError; }
    const std::string& Path() const { return FPath; }
    // Calls now running in the library.
    std::atomic<int> RefCount{0};
    // The library's store, made on first use; lives as long as this object.
    IWebSession* Session();

private:
    bool OwnModule() const;
    std::string FLastError;
    std::string FPath;
    void* FHandle = nullptr;
    TNativeLoadResource FLoadResource = nullptr;
    TNativeResourceRequire FResourceRequire = nullptr;
    std::mutex FSessionLock;
    TIntfPtr<IWebSession> FSession;
};

#pragma once
// The offline cache manager: the index in memory, the queue of resources to store and the cache
// thread that stores them, writes the index files and probes the network while it is down.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Hostcore/offline/ResourceData.h"
#include "engine/CefRequest.h"

class TResManage {
public:
    // The pauses of the cache thread (ms); tests shorten them.
    struct TTimings {
        std::int64_t afterRecord = 1;
        std::int64_t idle = 100;
        std::int64_t saveQuiet = 500;
        std::int64_t probeEvery = 1000;
        std::int64_t netLogEvery = 10000;
        std::int64_t afterFailure = 1000;
        std::int64_t beforeGivingUp = 3000;
    };
    using THostList = std::vector<std::pair<std::string, std::string>>;  // buffer name, URL prefix

    TResManage();
    ~TResManage();  // ends and joins the thread
    TResManage(const TResManage&) = delete;
    TResManage& operator=(const TResManage&) = delete;

    // Version check, then the index files are loaded or the folders cleared. Main thread, once,
    // before Start. `pump` runs between the version check's waits.
    void LoadIndex(const std::string& sBaseRoot, const std::string& sVerUrl, std::uint32_t iRequestTimeOut,
                   const THostList& aLstConfigs, const std::function<void()>& pump = {});
    // Starts the cache thread; `probeUrl` is what it asks while the network is down.
    void Start(const std::string& probeUrl);
    bool Running() const { return FRunning.load(); }

    // Takes ownership of a finished record to store (or dispose of, without bNeedSave). Any thread.
    void AppendRes(PCvResoureData pRes);
    // The changed index files are written at the thread's next idle turn. Any thread.
    void asynSave() { FbCanSave.store(true); }
    // Writes the changed index files now. Throws ECorvane after every changed folder was tried.
    void SaveRes();
    // The entry of (sBufferDir, sIndexKey), copied under the lock (no content). False when none.
    bool FindRes(const TCvResoureData& key, TCvResoureData& entry);
    std::string MakeIndexKey(const TCvResoureData& res, const engine::TCefStringMultimap* headers) const;

    // The cache root in use (the settings' folder, or the fallback when that is not writable).
    std::string StoreRoot() const;
    // Records handed over and not yet stored or disposed of.
    int PendingCount() const { return FPending.load(); }
    // Entries of a folder, for look-ups in tests and the benchmark.
    int EntryCount(const std::string& sBufferDir);

    std::atomic<bool> bCanConect{true};
    TTimings Timings;
    // Called (not under the lock) when the thread gives up; GetResManage's reset goes here.
    std::function<void(TResManage*)> OnGiveUp;

private:
    struct TFolderIndex {
        std::map<std::string, std::unique_ptr<TCvResoureData>> entries;
        int FTag = 0;  // 100: changed since written
    };

    void Execute(std::string probeUrl);
    void StoreRes(std::unique_ptr<TCvResoureData> rec);
    void LoadFolders();
    TFolderIndex& Folder(const std::string& name);  // FLock held

    mutable std::mutex FLock;
    std::mutex FSaveLock;  // one save at a time, taken before FLock
    std::map<std::string, TFolderIndex> FLstResMgnt;
    std::deque<std::unique_ptr<TCvResoureData>> Fqueue;
    std::atomic<bool> FbCanSave{false};
    std::atomic<bool> FStop{false};
    std::atomic<bool> FRunning{false};
    std::atomic<int> FPending{0};
    std::string FBaseRoot;
    std::string FVerUrl;
    THostList FLstConfigs;
    std::thread FThread;
};

// The process-wide manager, made on first use; it lives as long as the process.
TResManage* GetResManage();

/*
 * Keeps an index of stored resources per buffer folder and moves finished records from a queue to
 * disk on one background thread. LoadIndex loads or clears the store before Start; after that
 * AppendRes queues records, Execute takes them one by one, StoreRes writes the body and marks the
 * folder changed, and SaveRes writes the changed indexes when the queue is empty. FLock guards the
 * index and the queue and is released while bodies and index files are written; SaveRes takes
 * FSaveLock before it.
 */
#include "Hostcore/offline/ResManage.h"

#include <chrono>
#include <filesystem>

#include "Hostcore/offline/CacheFolders.h"
#include "Hostcore/offline/IndexFile.h"
#include "Hostcore/offline/VersionCheck.h"
#include "Hostcore/u_public.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Error.h"
#include "public/base/Http/HttpClient.h"
#include "shared/LogWriter.h"

namespace {
std::int64_t Tick() { return platform::GetClock().TickMs(); }
void Sleep(std::int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Content files are many and rewritten often: a whole one or none after a crash is enough. The
// index, written far less often, also survives a power loss.
void WriteCacheFile(const std::string& path, const std::string& bytes, platform::Durability durability) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    platform::WriteFileAtomic(path, bytes, 0644, durability);
}
void WriteContentFile(const std::string& path, const std::string& bytes) {
    WriteCacheFile(path, bytes, platform::Durability::ProcessSafe);
}
}  // namespace

TResManage::TResManage() = default;

TResManage::~TResManage() {
    // The flag is looked at once per turn of Execute, so the join waits for the running turn to
    // end, with its file write, probe or pause.
    FStop.store(true);
    if (FThread.joinable()) FThread.join();
}

// An unknown name adds an empty index to the map. Even a plain look-up can therefore change the
// map, which is why read-only callers need the lock as well.
TResManage::TFolderIndex& TResManage::Folder(const std::string& name) { return FLstResMgnt[name]; }

std::string TResManage::StoreRoot() const {
    std::lock_guard<std::mutex> g(FLock);
    return FBaseRoot;
}

int TResManage::EntryCount(const std::string& sBufferDir) {
    std::lock_guard<std::mutex> g(FLock);
    return static_cast<int>(Folder(sBufferDir).entries.size());
}

void TResManage::LoadIndex(const std::string& sBaseRoot, const std::string& sVerUrl, std::uint32_t iRequestTimeOut,
                           const THostList& aLstConfigs, const std::function<void()>& pump) {
    const std::string root = ResolveStoreRoot(sBaseRoot);
    {
        // The lock covers just the copying. The version check below runs the caller's `pump`,
        // which may come back into this object, and a std::mutex cannot be taken twice by one
        // thread.
        std::lock_guard<std::mutex> g(FLock);
        FBaseRoot = root;
        FVerUrl = sVerUrl;
        FLstConfigs = aLstConfigs;
    }
    std::string newVersion;
    const TVersionAnswer answer = CheckVersion(root, sVerUrl, iRequestTimeOut, pump, newVersion);
    // A time-out counts as being offline, yet the index is still loaded below: the stored copies
    // are what can answer until a probe succeeds.
    if (answer == TVersionAnswer::TimedOut) bCanConect.store(false);
    if (answer != TVersionAnswer::Clear) {
        WriteLogLine("读取索引1");
        LoadFolders();
        return;
    }
    WriteLogLine("ClearAllBuffer 1");
    for (const auto& [name, prefix] : aLstConfigs) ClearDirFiles(root + name + "/");
    WriteLogLine("ClearAllBuffer 2");
    // Written only after the clearing: a crash in between clears again at the next start.
    try {
        CommitVersion(root, newVersion);
    } catch (const std::exception& e) {
        WriteLogLine(std::string("写版本文件失败：") + e.what());
    }
}

void TResManage::LoadFolders() {
    const std::int64_t begin = Tick();
    std::lock_guard<std::mutex> g(FLock);
    FLstResMgnt.clear();
    for (const auto& [name, prefix] : FLstConfigs) {
        TFolderIndex& index = Folder(name);
        index.entries.clear();
        const std::string folder = FBaseRoot + name + "/";
        const std::string file = folder + kIndexFileName;
        std::optional<std::string> bytes = platform::ReadWholeFile(file);
        index.FTag = 0;
        // A folder without an index file starts empty, and the next folder is tried.
        if (!bytes) continue;
        try {
            ReadIndexBytes(
                *bytes, folder,
                [&](const TIndexHeader& h) {
                    WriteLogLine("读取缓存文件" + file + " 版本=" + std::to_string(h.version) +
                                 " 行数：" + std::to_string(h.count));
                },
                [&](PCvResoureData raw) {
                    // Ownership is taken first, so that an entry refused below is freed on return.
                    std::unique_ptr<TCvResoureData> e(raw);
                    // Only names the store itself makes become file names: nothing else can
                    // point outside the folder.
                    if (!IsBracedGuidName(e->sStoreFileName)) return;
                    // With a duplicate key the first entry read stays and the later one is freed.
                    index.entries.emplace(e->sIndexKey, std::move(e));
                });
        } catch (const std::exception& e) {
            WriteLogLine("读取缓存文件" + file + " 失败:" + e.what());
            break;
        }
    }
    WriteLogLine("读取缓存耗时：" + std::to_string(Tick() - begin));
}

void TResManage::Start(const std::string& probeUrl) {
    // A thread that has ended but was not joined is still joinable, so a second Start does nothing
    // even after the thread gave up.
    if (FThread.joinable()) return;
    // Set before the thread exists: set afterwards, it could overwrite the false that Execute
    // stores at its end.
    FRunning.store(true);
    FThread = std::thread([this, probeUrl] { Execute(probeUrl); });
}

void TResManage::AppendRes(PCvResoureData pRes) {
    if (!pRes) return;
    std::unique_ptr<TCvResoureData> owned(pRes);
    std::lock_guard<std::mutex> g(FLock);
    // Queued and counted under one lock, so the cache thread cannot take the record and lower the
    // count before it was raised.
    Fqueue.push_back(std::move(owned));
    ++FPending;
}

bool TResManage::FindRes(const TCvResoureData& key, TCvResoureData& entry) {
    std::lock_guard<std::mutex> g(FLock);
    TFolderIndex& index = Folder(key.sBufferDir);
    auto it = index.entries.find(key.sIndexKey);
    if (it == index.entries.end()) return false;
    const TCvResoureData& e = *it->second;
    // Copied field by field, because the entry may change once the lock is gone. Fields not
    // listed, such as mResource and bNeedSave, keep what the caller had in them.
    entry.sUrl = e.sUrl;
    entry.sFileExt = e.sFileExt;
    entry.bIsPsScript = e.bIsPsScript;
    entry.iTotal = e.iTotal;
    entry.sBufferDir = e.sBufferDir;
    entry.sBufferHost = e.sBufferHost;
    entry.sStoreRoot = e.sStoreRoot;
    entry.sStoreFileName = e.sStoreFileName;
    entry.sIndexKey = e.sIndexKey;
    entry.MimeType = e.MimeType;
    entry.sLastModify = e.sLastModify;
    entry.iHttpStatus = e.iHttpStatus;
    return true;
}

std::string TResManage::MakeIndexKey(const TCvResoureData& res, const engine::TCefStringMultimap* headers) const {
    std::string catchKey;
    if (headers) {
        for (const auto& [name, value] : *headers)
            if (name == "Catch-Key") {
                catchKey = value;
                break;
            }
    }
    // Without headers, without that header or with an empty value in it, the key is built from the
    // URL.
    return MakeCacheKey(res, catchKey);
}

// Works in three steps: look up the old entry under the lock, write the body without it, then lock
// again to update the index. Look-ups by other threads are thus not held up by the disk. A record
// with an empty body is dropped.
void TResManage::StoreRes(std::unique_ptr<TCvResoureData> rec) {
    if (rec->mResource.empty()) return;
    rec->iTotal = static_cast<std::int64_t>(rec->mResource.size());
    std::string existingName;
    bool exists = false;
    bool existingGood = false;
    {
        std::lock_guard<std::mutex> g(FLock);
        TFolderIndex& index = Folder(rec->sBufferDir);
        auto it = index.entries.find(rec->sIndexKey);
        if (it != index.entries.end()) {
            exists = true;
            existingName = it->second->sStoreFileName;
            existingGood = it->second->iHttpStatus < 500;
        }
    }
    // Example: a 503 arriving for an entry stored with 200 is refused here and the old file stays;
    // the same 503 without an earlier entry is stored.
    if (!StoreAllowed(*rec, exists && existingGood)) return;
    if (exists) {
        // The old file name is used again, so the index entry keeps pointing at its content and no
        // orphan file is left behind.
        WriteContentFile(rec->sStoreRoot + existingName, rec->mResource);
        std::lock_guard<std::mutex> g(FLock);
        TFolderIndex& index = Folder(rec->sBufferDir);
        index.FTag = 100;
        // Looked up anew, since the lock was released during the write and the earlier iterator is
        // out of scope.
        auto it = index.entries.find(rec->sIndexKey);
        if (it != index.entries.end()) {
            it->second->MimeType = rec->MimeType;
            it->second->iTotal = rec->iTotal;
            it->second->iHttpStatus = rec->iHttpStatus;
        }
        return;
    }
    rec->sStoreFileName = NewGuidText();
    // The body goes to disk before the entry goes into the index. If the write throws, no entry is
    // added that would point at a file not there.
    WriteContentFile(rec->sStoreRoot + rec->sStoreFileName, rec->mResource);
    // The body is on disk; the entry keeps only what the index needs.
    std::string().swap(rec->mResource);
    std::lock_guard<std::mutex> g(FLock);
    TFolderIndex& index = Folder(rec->sBufferDir);
    index.FTag = 100;
    const std::string key = rec->sIndexKey;
    index.entries.emplace(key, std::move(rec));
}

// Builds the bytes of the changed folders under FLock and writes the files after releasing it.
// FSaveLock spans both steps, so that of two savers the one with the older snapshot cannot
// overwrite the newer file.
void TResManage::SaveRes() {
    std::lock_guard<std::mutex> saving(FSaveLock);
    std::vector<std::pair<std::string, std::string>> files;  // path, bytes
    {
        std::lock_guard<std::mutex> g(FLock);
        for (auto& [name, index] : FLstResMgnt) {
            if (index.FTag == 0 || index.entries.empty()) continue;
            std::vector<const TCvResoureData*> list;
            list.reserve(index.entries.size());
            for (const auto& [key, e] : index.entries) list.push_back(e.get());
            // The path is taken from the first entry, so the entries of one folder must share the
            // same sStoreRoot. The list cannot be empty here because of the check above.
            files.emplace_back(list.front()->sStoreRoot + kIndexFileName, WriteIndexBytes(list));
            // Reset under the lock that covered the snapshot: a record stored while the file is
            // being written sets the mark again and is picked up by the next save.
            index.FTag = 0;
        }
    }
    std::string failure;
    for (const auto& [path, bytes] : files) {
        try {
            WriteCacheFile(path, bytes, platform::Durability::Durable);
        } catch (const std::exception& e) {
            if (failure.empty()) failure = e.what();
        }
    }
    if (!failure.empty()) throw ECorvane(failure);
}

// Each turn handles either one record or, with the queue empty, the idle work of saving and
// probing. A filled queue therefore delays both.
void TResManage::Execute(std::string probeUrl) {
    std::int64_t lastStore = Tick(), lastNetLog = lastStore, lastProbe = lastStore;
    TIntfPtr<IHttpClient> client = TIntfPtr<IHttpClient>::Adopt(GetHttpClient()->Clone());
    bool storedSinceSave = false;
    int failures = 0;
    while (!FStop.load()) {
        try {
            std::unique_ptr<TCvResoureData> rec;
            {
                std::lock_guard<std::mutex> g(FLock);
                if (!Fqueue.empty()) {
                    rec = std::move(Fqueue.front());
                    Fqueue.pop_front();
                }
            }
            if (rec) {
                // The count is lowered in a destructor so that it also drops when StoreRes throws;
                // otherwise PendingCount would never come back to 0.
                struct TDone {
                    std::atomic<int>& n;
                    ~TDone() { --n; }
                } done{FPending};
                if (rec->bNeedSave) {
                    storedSinceSave = true;
                    lastStore = Tick();
                    StoreRes(std::move(rec));
                }
                Sleep(Timings.afterRecord);
            } else {
                if (FbCanSave.exchange(false)) {
                    storedSinceSave = false;
                    SaveRes();
                }
                // Each record to be stored restarts the quiet time, so a burst leads to one index
                // write. With saveQuiet at 500 and the last record at 10000, a turn at 10500 still
                // waits and one at 10501 saves.
                if (storedSinceSave && Tick() - lastStore > Timings.saveQuiet) {
                    WriteLogLine("异步自动保存资源Begin");
                    storedSinceSave = false;
                    SaveRes();
                    WriteLogLine("异步自动保存资源End");
                }
                if (!bCanConect.load() && Tick() - lastProbe > Timings.probeEvery) {
                    lastProbe = Tick();
                    // Caught here rather than below, so that a failing probe doesn't count towards
                    // giving up.
                    try {
                        if (client->TestConnection(platform::Utf8ToUtf16(probeUrl), nullptr)) {
                            bCanConect.store(true);
                            WriteLogLine("检测到网络已连通");
                        } else if (Tick() - lastNetLog > Timings.netLogEvery) {
                            lastNetLog = Tick();
                            WriteLogLine("当前网络无法连通");
                        }
                    } catch (const std::exception& e) {
                        WriteLogLine(std::string("测试网络时异常：") + e.what());
                    }
                }
                Sleep(Timings.idle);
            }
            // Only failures in a row count: one turn without an exception starts again from 0, and
            // the eleventh in a row ends the thread.
            failures = 0;
        } catch (const std::exception& e) {
            WriteLogLine(std::string("TResManage.Execute异常：") + e.what());
            Sleep(Timings.afterFailure);
            if (++failures > 10) {
                // Called before the last pause, so that GetResManage can already hand out a new
                // manager while this thread winds down.
                if (OnGiveUp) OnGiveUp(this);
                WriteLogLine("TResManage.Execute异常过多，退出此线程!");
                Sleep(Timings.beforeGivingUp);
                break;
            }
        }
    }
    FRunning.store(false);
}

namespace {
std::mutex gManageLock;
TResManage* gManage = nullptr;
}  // namespace

TResManage* GetResManage() {
    std::lock_guard<std::mutex> g(gManageLock);
    if (!gManage) {
        // Never freed: handlers of the IO thread may still hold it after the thread gave up.
        gManage = new TResManage();
        gManage->OnGiveUp = [](TResManage* self) {
            std::lock_guard<std::mutex> g2(gManageLock);
            // The comparison keeps a manager that has been replaced, or was never the shared one,
            // from clearing the current pointer.
            if (gManage == self) gManage = nullptr;
        };
    }
    return gManage;
}

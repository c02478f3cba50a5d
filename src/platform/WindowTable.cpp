/*
 * Keeps the windows of all the user's processes in a fixed array inside one shared memory block. A
 * handle carries its array slot in the low bits and the slot's generation above them, so look-up
 * is a single index and a stale handle no longer matches. The methods hold the block's lock while
 * they touch it and hand out copies, never pointers into it. An entry whose process has ended is
 * cleared when a look-up or scan that tests liveness meets it. Registered message names live in
 * the same block under the same lock.
 */
#include "platform/WindowTable.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/Process.h"
#include "platform/WindowTableMemory.h"

namespace platform::detail {

namespace {

// 10 bits of slot leave 22 for the generation. Generation 3 in slot 5 gives 3 * 1024 + 5 = 3077,
// and 3077 & 1023 leads back to slot 5.
constexpr std::uint32_t kSlotBits = 10;
// Masking finds the slot only while the table size is exactly this power of two.
static_assert((1u << kSlotBits) == kMaxWindows);
constexpr std::uint32_t kSlotMask = kMaxWindows - 1;

// Plain fixed-size data without pointers, since each process may map the block at another address.
// All zero bytes mean a free slot, so a freshly zero-filled block is an empty table.
struct Entry {
    std::uint32_t handle;  // 0 = free slot
    std::uint32_t pid;
    // Start time of the process; together with pid it tells the creator from a later process that
    // was given the same pid.
    std::uint64_t pidStart;
    std::uint32_t tid;
    std::uint32_t owner;
    std::uint32_t parent;
    std::uint32_t visible;
    std::uint32_t generation;  // survives the slot's reuse, so that handles are not repeated soon
    std::uint32_t nativeWindow;  // in what was padding before order: the block keeps its size
    // Creation number. Slots are reused, so an entry's position says nothing about its age.
    std::uint64_t order;
    char className[kClassBytes];
    char title[kTitleBytes];
};

// Eight 4-byte and two 8-byte numbers make the 48. Processes sharing a block must agree on every
// offset.
static_assert(sizeof(Entry) == 48 + kClassBytes + kTitleBytes, "the shared entry keeps its layout");

// The header must stay first, because MapSharedBlock treats the start of the block as a
// BlockHeader.
struct Block {
    BlockHeader header;
    std::uint64_t nextOrder;
    // Names in use in `registered`; the name at index i has the message number
    // kFirstRegisteredMessage + i.
    std::uint32_t registeredCount;
    Entry entries[kMaxWindows];
    char registered[kMaxRegisteredMessages][kMessageNameBytes];
};

Block* TheBlock() {
    // Mapped on first use, once per process. If mapping throws, the static stays unset and the
    // next call tries again.
    static Block* block = static_cast<Block*>(MapSharedBlock(WindowTable::BlockName(), sizeof(Block), nullptr));
    return block;
}

std::uint64_t OwnStartTicks() {
    // Per pid, since a forked child is another process.
    static std::atomic<std::uint64_t> cached{0};
    static std::atomic<std::uint32_t> cachedPid{0};
    std::uint32_t pid = CurrentPid();
    if (cachedPid.load() != pid) {
        // Stored before the pid, so a thread that already sees the new pid also finds the matching
        // ticks.
        cached.store(ProcessStartTicks(pid));
        cachedPid.store(pid);
    }
    return cached.load();
}

// Liveness of an entry's process, remembered per pid for one scan.
class LivenessCache {
public:
    bool Alive(const Entry& e) {
        // The own pid needs the start time too: the entry may come from an earlier process that
        // had this pid.
        if (e.pid == CurrentPid()) return e.pidStart == OwnStartTicks();
        auto it = seen_.find(e.pid);
        // The answer is kept even when it is 0, so twenty windows of one process cost one query.
        // An entry with start 9000 is dead if its pid now belongs to a process with start 12000.
        std::uint64_t start = it != seen_.end() ? it->second : (seen_[e.pid] = ProcessStartTicks(e.pid));
        return start != 0 && start == e.pidStart;
    }

private:
    std::map<std::uint32_t, std::uint64_t> seen_;
};

// Keeps the generation. Without it the slot would start over and give out a handle that someone
// may still hold for the old window.
void Clear(Entry& e) {
    std::uint32_t generation = e.generation;
    std::memset(&e, 0, sizeof e);
    e.generation = generation;
}

WindowFacts FactsOf(const Entry& e) {
    WindowFacts f;
    f.handle = e.handle;
    f.pid = e.pid;
    f.tid = e.tid;
    f.owner = e.owner;
    f.parent = e.parent;
    f.visible = e.visible != 0;
    f.nativeWindow = e.nativeWindow;
    f.className = ReadFixedText(e.className, sizeof e.className);
    f.title = ReadFixedText(e.title, sizeof e.title);
    return f;
}

// The entry of a handle, or nullptr. Call with the lock held.
Entry* Find(Block* b, HWND hwnd) {
    // Free slots hold handle 0, so without this test handle 0 would match slot 0 whenever that is
    // free.
    if (hwnd == 0) return nullptr;
    Entry& e = b->entries[hwnd & kSlotMask];
    return e.handle == hwnd ? &e : nullptr;
}

// Like Find, but an entry of a dead process is cleared and counts as not found. Call with the lock
// held, as it may write.
Entry* FindLive(Block* b, HWND hwnd) {
    Entry* e = Find(b, hwnd);
    if (!e) return nullptr;
    LivenessCache live;
    if (live.Alive(*e)) return e;
    Clear(*e);
    return nullptr;
}

HWND MakeHandle(std::uint32_t generation, std::uint32_t slot) {
    return static_cast<HWND>((generation << kSlotBits) | slot);
}

}  // namespace

std::string WindowTable::BlockName() { return WindowObjectName("windows"); }

HWND WindowTable::Add(const WindowFacts& facts) {
    Block* b = TheBlock();
    BlockLock lock(&b->header);
    LivenessCache live;
    Entry* free = nullptr;
    // The first pass takes any free slot without asking about processes. Only when all are taken
    // does the second pass test liveness and reuse the first dead process's slot.
    for (int pass = 0; pass < 2 && !free; ++pass) {
        for (auto& e : b->entries) {
            if (e.handle != 0 && pass == 1 && !live.Alive(e)) Clear(e);
            if (e.handle == 0) {
                free = &e;
                break;
            }
        }
    }
    if (!free) throw ECorvane("window table is full");
    std::uint32_t slot = static_cast<std::uint32_t>(free - b->entries);
    HWND handle = 0;
    // The generation wraps within its 22 bits. 0 is skipped, since slot 0 would then get handle 0,
    // the mark of a free slot. Generation 63 in slot 1023 would give 65535, which is
    // HWND_BROADCAST, and is skipped as well.
    do {
        free->generation = (free->generation + 1) & ((1u << (32 - kSlotBits)) - 1);
        handle = MakeHandle(free->generation, slot);
    } while (free->generation == 0 || handle == HWND_BROADCAST);
    free->pid = CurrentPid();
    free->pidStart = OwnStartTicks();
    free->tid = facts.tid;
    free->owner = facts.owner;
    free->parent = facts.parent;
    free->visible = facts.visible ? 1 : 0;
    free->nativeWindow = facts.nativeWindow;
    free->order = ++b->nextOrder;
    CopyToBuffer(free->className, sizeof free->className, facts.className);
    CopyToBuffer(free->title, sizeof free->title, facts.title);
    // Written last: until then the slot counts as free, so a process that dies halfway leaves no
    // half-filled window behind.
    free->handle = handle;
    return handle;
}

void WindowTable::Remove(HWND hwnd) {
    Block* b = TheBlock();
    BlockLock lock(&b->header);
    if (Entry* e = Find(b, hwnd)) Clear(*e);
}

// Goes by pid alone, so entries left by an earlier process with the same pid go too.
void WindowTable::RemoveProcess(std::uint32_t pid) {
    Block* b = TheBlock();
    BlockLock lock(&b->header);
    for (auto& e : b->entries)
        if (e.handle != 0 && e.pid == pid) Clear(e);
}

std::optional<WindowFacts> WindowTable::Get(HWND hwnd) {
    Block* b = TheBlock();
    BlockLock lock(&b->header);
    Entry* e = FindLive(b, hwnd);
    if (!e) return std::nullopt;
    return FactsOf(*e);
}

// May name a process that has already ended, as the entry is neither tested nor cleared here.
std::uint32_t WindowTable::OwnerPid(HWND hwnd) {
    Block* b = TheBlock();
    BlockLock lock(&b->header);
    Entry* e = Find(b, hwnd);
    return e ? e->pid : 0;
}

bool WindowTable::SetTitle(HWND hwnd, const std::string& title) {
    Block* b = TheBlock();
    BlockLock lock(&b->header);
    Entry* e = FindLive(b, hwnd);
    if (!e) return false;
    CopyToBuffer(e->title, sizeof e->title, title);
    return true;
}

// No value means no such window, which keeps that case apart from a window that was hidden.
std::optional<bool> WindowTable::SetVisible(HWND hwnd, bool visible) {
    Block* b = TheBlock();
    BlockLock lock(&b->header);
    Entry* e = FindLive(b, hwnd);
    if (!e) return std::nullopt;
    bool before = e->visible != 0;
    e->visible = visible ? 1 : 0;
    return before;
}

bool WindowTable::SetOwner(HWND hwnd, HWND owner) {
    Block* b = TheBlock();
    BlockLock lock(&b->header);
    Entry* e = FindLive(b, hwnd);
    if (!e) return false;
    e->owner = owner;
    return true;
}

std::optional<HWND> WindowTable::SetParent(HWND hwnd, HWND parent) {
    Block* b = TheBlock();
    BlockLock lock(&b->header);
    Entry* e = FindLive(b, hwnd);
    if (!e) return std::nullopt;
    HWND before = e->parent;
    // 0 puts the window among those TopLevel lists; another value takes it out.
    e->parent = parent;
    return before;
}

bool WindowTable::SetNativeWindow(HWND hwnd, std::uint32_t nativeWindow) {
    Block* b = TheBlock();
    BlockLock lock(&b->header);
    Entry* e = FindLive(b, hwnd);
    if (!e) return false;
    e->nativeWindow = nativeWindow;
    return true;
}

std::vector<WindowFacts> WindowTable::TopLevel() {
    Block* b = TheBlock();
    // The creation number is carried alongside because WindowFacts does not have it.
    std::vector<std::pair<std::uint64_t, WindowFacts>> found;
    {
        BlockLock lock(&b->header);
        LivenessCache live;
        for (auto& e : b->entries) {
            if (e.handle == 0) continue;
            if (!live.Alive(e)) {
                Clear(e);
                continue;
            }
            if (e.parent == 0) found.emplace_back(e.order, FactsOf(e));
        }
    }
    // Sorted after the lock is released, on copies, so other processes wait only for the scan.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<WindowFacts> out;
    out.reserve(found.size());
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

UINT WindowTable::RegisterMessage(const std::string& name) {
    if (name.empty()) return 0;
    // A name that does not fit is kept cut; two names equal in their first bytes share a number.
    std::string key = Utf8Cut(name, kMessageNameBytes - 1);
    Block* b = TheBlock();
    BlockLock lock(&b->header);
    std::uint32_t count = b->registeredCount;
    // The count is read from shared memory; the limit keeps the loop inside the array whatever it
    // holds.
    if (count > kMaxRegisteredMessages) count = kMaxRegisteredMessages;
    // Case is ignored for ASCII letters, so "Refresh" and "REFRESH" get the same number.
    for (std::uint32_t i = 0; i < count; ++i)
        if (SameTextAscii(ReadFixedText(b->registered[i], kMessageNameBytes), key)) return kFirstRegisteredMessage + i;
    if (count >= kMaxRegisteredMessages) return 0;
    // The name goes in before the count grows, so a process that dies in between leaves the number
    // unassigned.
    CopyToBuffer(b->registered[count], kMessageNameBytes, key);
    b->registeredCount = count + 1;
    return kFirstRegisteredMessage + count;
}

// The object has no fields; the state is in the shared block, so one instance per process is
// enough.
WindowTable& GetWindowTable() {
    static WindowTable table;
    return table;
}

}  // namespace platform::detail

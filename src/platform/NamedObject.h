#pragma once
// The common ground of the named kernel objects (file mappings, mutexes, events): per-user
// names in POSIX shared memory and a block that lives exactly as long as someone holds it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Time-out of a wait that never gives up.
inline constexpr std::int64_t kWaitInfinite = -1;

enum class WaitResult {
    Signaled,   // the object was acquired or signalled
    Abandoned,  // a mutex whose owner ended without releasing it, now owned by the caller
    TimedOut,
    Failed,
};

// Milliseconds of the monotonic clock that kernel-object waits measure their time-outs with
// (the kernel waits on it, so the injectable clock cannot stand in for it).
std::int64_t WaitClockMs();

// The shared-memory name of object `name` of one kind ("map", "mtx", "evt"): "/cv<uid>_" + kind
// + "_" + the name with every byte outside [A-Za-z0-9._-] written as "%XX", so that distinct names
// stay distinct; overlong names are cut and end in a hash of the whole.
std::string NamedObjectPath(std::string_view kind, std::string_view name);

// The folder the named objects live in: the user's private runtime folder (XDG_RUNTIME_DIR,
// when it is a folder of the user's own that nobody else may enter), so that no other user can
// take a name first; else the system-wide shared-memory folder "/dev/shm".
std::string NamedObjectFolder();

// Removes the user's named objects that nobody holds any more: those whose every holder ended
// without closing them (a process that ends at once leaves its objects behind). Runs once per
// process by itself, before the first object is opened; answers how many it removed.
int SweepStaleNamedObjects();

// A mapped shared-memory block counted by its holders. The first holder (also after every
// earlier holder closed it or died) gets a zero-filled block and runs `onCreate` on it before
// any other process can see it; two processes opening at once make exactly one creator.
// Throws ECorvane when the object cannot be opened, is not the user's own, or cannot be mapped.
class NamedBlock {
public:
    using Initializer = std::function<void(void* data)>;

    NamedBlock(std::string_view kind, std::string_view name, std::size_t size,
               const Initializer& onCreate = {});
    ~NamedBlock();
    NamedBlock(const NamedBlock&) = delete;
    NamedBlock& operator=(const NamedBlock&) = delete;

    void* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    bool Created() const { return created_; }

private:
    void Close() noexcept;

    std::string path_;
    int fd_ = -1;
    void* data_ = nullptr;
    std::size_t size_ = 0;
    bool created_ = false;
    int ownerPid_ = 0;  // a forked child's copy must not count as this holder's close
};

}  // namespace platform

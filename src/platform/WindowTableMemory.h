#pragma once
// The window table's shared memory: one named per-user block with a robust process-shared mutex.
// Kept apart so that the table can move onto the project's named kernel objects later.
#include <pthread.h>

#include <cstddef>
#include <string>

namespace platform::detail {

// "[CORVANE_WINDOW_SESSION]" of the process (only letters, digits, '-' and '_' are kept; at most
// 64 characters), "" when unset. Read once.
const std::string& WindowSession();

// "/corvane-<uid>[-<session>]-<what>": the name of a per-user object of the window layer.
std::string WindowObjectName(const std::string& what);

// Maps the block `name` of `size` bytes, creating it zero-filled (mode 0600) when missing. The
// block starts with a BlockHeader; the creator initialises its mutex, then `init` runs on the
// whole block under that mutex before any other process sees the block as ready.
struct BlockHeader {
    unsigned int ready;  // written last by the creator
    unsigned int size;
    pthread_mutex_t lock;
};
void* MapSharedBlock(const std::string& name, std::size_t size, void (*init)(void* block));
void UnlinkSharedBlock(const std::string& name);

// Holds a block's mutex; a holder that died is taken over (its data may be half-written, the
// table's users keep every entry consistent at each store they make).
class BlockLock {
public:
    explicit BlockLock(BlockHeader* header);
    ~BlockLock();
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;

private:
    BlockHeader* header_;
};

}  // namespace platform::detail

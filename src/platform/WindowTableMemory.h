#pragma once
// The window table's shared memory: one named per-user block (a named object that lives as long
// as a process holds it) with a robust process-shared mutex at its start.
#include <pthread.h>

#include <cstddef>
#include <string>

namespace platform::detail {

// "[CORVANE_WINDOW_SESSION]" of the process (only letters, digits, '-' and '_' are kept; at most
// 64 characters), "" when unset. Read once.
const std::string& WindowSession();

// "<what>[-<session>]": the name of a per-user object of the window layer.
std::string WindowObjectName(const std::string& what);

// The block starts with this header; its mutex guards the rest.
struct BlockHeader {
    unsigned int size;
    pthread_mutex_t lock;
};

// Maps the block `name` of `size` bytes for the rest of the process's life. Its first holder
// gets it zero-filled and initialises the header, then `init` runs before any other process
// can see the block. Throws ECorvane when it cannot be opened or has the wrong size.
void* MapSharedBlock(const std::string& name, std::size_t size, void (*init)(void* block));
// Removes the name (tests clean up their session with it).
void UnlinkSharedBlock(const std::string& name);

// Holds a block's mutex; a holder that died is taken over (the table's users keep each entry
// consistent at every store they make).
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

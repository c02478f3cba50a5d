/*
 * Carries one short text answer between two processes that map the same named shared memory. Open
 * gives either side the block, Signal stores the text and then raises the word, and Wait takes the
 * word back to 0, after which the text can be read. There is room for one answer at a time, as a
 * second Signal writes over the text.
 */
#pragma once
// The bare comparison's answer channel: a futex word and a text in one shared mapping.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <string>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace benchfutex {

struct TBlock {
    std::atomic<uint32_t> word;
    char text[1020];
};

inline TBlock* Open(const char* name) {
    int fd = shm_open(name, O_RDWR | O_CREAT, 0600);
    if (fd < 0) return nullptr;
    void* p = ftruncate(fd, sizeof(TBlock)) == 0 ? mmap(nullptr, sizeof(TBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                                                 : MAP_FAILED;
    close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<TBlock*>(p);
}

inline void Signal(TBlock* b, const std::string& text) {
    std::strncpy(b->text, text.c_str(), sizeof b->text - 1);
    // The release store pairs with the acquire exchange in Wait, so a waiter that sees 1 also sees
    // the text written before it.
    b->word.store(1, std::memory_order_release);
    syscall(SYS_futex, &b->word, FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

// Takes the signal (auto reset); false after timeoutMs.
inline bool Wait(TBlock* b, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs;) {
        uint32_t one = 1;
        if (b->word.compare_exchange_strong(one, 0, std::memory_order_acquire)) return true;
        timespec rel{0, 10 * 1000000L};
        syscall(SYS_futex, &b->word, FUTEX_WAIT, 0, &rel, nullptr, 0);
        if (b->word.load() == 0) waited += 10;
    }
    return false;
}

}  // namespace benchfutex

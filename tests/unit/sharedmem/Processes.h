#pragma once
// Real processes for the shared-memory tests: forked children and one-way gates between them.
#include <functional>
#include <string>
#include <sys/types.h>

namespace sharedmem_test {

// Runs body in a forked child that ends with _exit(body()); an escaping exception ends it with 99.
// The child is killed when the thread that forked it ends.
pid_t Spawn(const std::function<int()>& body);
// The child's exit code, or 128 + the signal that ended it.
int Join(pid_t pid);
void Kill(pid_t pid);  // SIGKILL and reap

// A pipe made before fork: one side passes tokens, the other waits for them.
class Gate {
public:
    Gate();
    ~Gate();
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    void Pass(int tokens = 1);
    // Waits for `tokens` tokens, at most timeoutMs in all; false on time-out.
    bool Await(int tokens = 1, int timeoutMs = 10000);

private:
    int fds_[2];
};

// A name no other test process uses.
std::string UniqueName(const std::string& tag);

}  // namespace sharedmem_test

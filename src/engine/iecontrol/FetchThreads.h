#pragma once
// The threads that fetch the document engine's pages. A fetch cannot be interrupted, so a control
// that goes leaves its fetch running; the threads are kept here, so that a process can let them
// end before it runs its exit handlers (a fetch still inside the HTTP client while the libraries
// are torn down crashes the process).
#include <cstdint>
#include <functional>

namespace iecontrol {

// Runs `work` on a thread of its own.
void StartFetchThread(std::function<void()> work);

// Waits until every fetch thread started so far has ended (and is joined); false when some still
// run after `timeoutMs`.
bool WaitForFetchThreads(std::int64_t timeoutMs);

}  // namespace iecontrol

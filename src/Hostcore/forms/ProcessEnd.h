#pragma once
// The immediate end of the process that the window rules ask for (exit code 0xFFFFFFFF). Tests
// replace it with a hook that records the request and returns; callers stop after it.
#include <functional>

void EndProcessNow();
void SetEndProcessHookForTests(std::function<void()> hook);

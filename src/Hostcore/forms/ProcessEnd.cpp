/*
 * Ends the process through TerminateSelf unless a hook is set; the hook then runs instead and
 * EndProcessNow returns.
 */
#include "Hostcore/forms/ProcessEnd.h"

#include "shared/ProcessUtils.h"

namespace {
std::function<void()>& Hook() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

void EndProcessNow() {
    if (Hook()) {
        Hook()();
        return;
    }
    TerminateSelf();
}

void SetEndProcessHookForTests(std::function<void()> hook) { Hook() = std::move(hook); }

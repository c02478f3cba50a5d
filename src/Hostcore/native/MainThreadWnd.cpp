/*
 * Runs a code and data pair on the main thread, ignoring one without code. AMethod is captured by
 * reference, so it must outlive the run.
 */
#include "Hostcore/native/MainThreadWnd.h"

#include "platform/MainThread.h"

void TMainThreadWnd::Synchronize(const TThreadMethod& AMethod) {
    if (!AMethod.Code) return;
    platform::RunOnMainThread([&AMethod] { AMethod.Code(AMethod.Data); });
}

/*
 * Keeps at most one platform timer per component and restarts it when the interval or the enabled
 * state changes.
 */
#include "platform/ui/Timer.h"

#include "platform/Timers.h"

namespace ui {

void TTimer::SetInterval(unsigned ms) {
    if (ms == interval_) return;
    interval_ = ms;
    if (enabled_ && id_) Start();  // a new interval counts from now
}

void TTimer::SetEnabled(bool on) {
    if (on == enabled_ && (!on || id_)) return;
    enabled_ = on;
    if (on) Start();
    else Stop();
}

void TTimer::Start() {
    Stop();
    if (!enabled_ || interval_ == 0) return;
    // The callback holds this, so the timer must be killed before the component goes; the
    // destructor's Stop does that.
    id_ = platform::SetTimer(0, 0, interval_, [this](platform::HWND, std::uintptr_t) {
        if (OnTimer) OnTimer(this);
    });
}

void TTimer::Stop() {
    if (id_) platform::KillTimer(0, id_);
    id_ = 0;
}

}  // namespace ui

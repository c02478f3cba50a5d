#pragma once
// A timer component: OnTimer every Interval milliseconds from the main loop while Enabled.
#include <cstdint>

#include "platform/ui/Control.h"

namespace ui {

class TTimer : public TComponent {
public:
    // Made enabled with 1000 ms, as the classic timer; it fires once OnTimer is set.
    explicit TTimer(TComponent* owner) : TComponent(owner) { Start(); }
    ~TTimer() override { Stop(); }

    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);

    TNotifyEvent OnTimer;

private:
    void Start();
    void Stop();
    unsigned interval_ = 1000;
    bool enabled_ = true;
    std::uintptr_t id_ = 0;
};

}  // namespace ui

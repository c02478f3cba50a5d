#pragma once
// The plain controls a browser window lays out: panels, flat speed buttons and labels.
#include "platform/ui/Control.h"

namespace ui {

class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* owner) : TWinControl(owner) { SetColor(clBtnFace); }
    TBevelCut BevelOuter = TBevelCut::bvRaised;
    TBevelCut BevelInner = TBevelCut::bvNone;
    TBevelKind BevelKind = TBevelKind::bkNone;
    int BorderWidth = 0;
    bool DoubleBuffered = false;
};

class TSpeedButton : public TControl {
public:
    explicit TSpeedButton(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 23, 22); }
    bool Flat = false;
    int ImageIndex = -1;
};

// A bar that fills from MinValue to MaxValue as far as its progress, in its fore colour.
class TGauge : public TControl {
public:
    explicit TGauge(TComponent* owner) : TControl(owner) {}
    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    int Progress() const { return progress_; }
    // Kept within MinValue and MaxValue.
    void SetProgress(int value) {
        progress_ = value < min_ ? min_ : value > max_ ? max_ : value;
        Changed();
    }
    // How much of the bar is filled, 0 to 1.
    double Fraction() const { return max_ > min_ ? double(progress_ - min_) / double(max_ - min_) : 0.0; }
    TColor ForeColor = clBlack;

private:
    int min_ = 0, max_ = 100, progress_ = 0;
};

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* owner) : TControl(owner) { SetColor(0xFFFFFFFFu); }  // no background
};

}  // namespace ui

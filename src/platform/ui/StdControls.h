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

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* owner) : TControl(owner) { SetColor(0xFFFFFFFFu); }  // no background
};

}  // namespace ui

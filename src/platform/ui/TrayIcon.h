#pragma once
// The notification-area icon as a model: icon, hint, visibility, popup menu, balloon hints and
// clicks; mirrored into a status icon when a display is present.
#include <functional>
#include <string>

#include "platform/ui/Graphics.h"
#include "platform/ui/Menus.h"

namespace ui {

class TTrayIcon : public TComponent {
public:
    explicit TTrayIcon(TComponent* owner) : TComponent(owner) {}
    ~TTrayIcon() override;

    void SetIcon(const TPicture& icon);
    const TPicture& Icon() const { return icon_; }
    void SetHint(const std::string& hint);
    const std::string& Hint() const { return hint_; }
    void SetVisible(bool visible);
    bool Visible() const { return visible_; }
    TPopupMenu* PopupMenu = nullptr;

    // Balloon types keep the classic numbers: 0 none, 1 information, 2 warning, 3 error.
    void ShowBalloonHint(const std::string& title, const std::string& text, int type, unsigned timeoutMs);
    struct Balloon {
        std::string title, text;
        int type = 0;
        unsigned timeoutMs = 0;
    };
    const Balloon& LastBalloon() const { return lastBalloon_; }
    int BalloonCount() const { return balloonCount_; }

    TNotifyEvent OnClick, OnDblClick;
    // When set, a right click goes here instead of opening PopupMenu.
    std::function<void(TTrayIcon* sender, TPoint at)> OnRightClick;
    // As the user would: a click, a double-click, the menu opened at a point.
    void Click() { if (OnClick) OnClick(this); }
    void DblClick() { if (OnDblClick) OnDblClick(this); }
    void RightClick(TPoint at) {
        if (OnRightClick) OnRightClick(this, at);
        else if (PopupMenu) PopupMenu->Popup(at.X, at.Y);
    }

    // The native object of the presenter.
    void* Native = nullptr;

private:
    void Changed();
    TPicture icon_;
    std::string hint_;
    bool visible_ = false;
    Balloon lastBalloon_;
    int balloonCount_ = 0;
};

}  // namespace ui

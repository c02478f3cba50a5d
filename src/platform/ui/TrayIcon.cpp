/*
 * Keeps the tray icon's state and passes changes on to the presenter; without one, only the state
 * is kept.
 */
#include "platform/ui/TrayIcon.h"

#include "platform/ui/Presenter.h"

namespace ui {

// Runs while the members are still alive, so the presenter can still read the icon, its Native
// pointer included.
TTrayIcon::~TTrayIcon() {
    if (TPresenter* p = GetPresenter()) p->TrayRemoved(*this);
}

void TTrayIcon::Changed() {
    if (TPresenter* p = GetPresenter()) p->TrayChanged(*this);
}

void TTrayIcon::SetIcon(const TPicture& icon) {
    icon_ = icon;
    Changed();
}

void TTrayIcon::SetHint(const std::string& hint) {
    hint_ = hint;
    Changed();
}

void TTrayIcon::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    Changed();
}

void TTrayIcon::ShowBalloonHint(const std::string& title, const std::string& text, int type, unsigned timeoutMs) {
    // Recorded first, so LastBalloon also answers when headless; the type is not passed to the
    // presenter.
    lastBalloon_ = {title, text, type, timeoutMs};
    ++balloonCount_;
    if (TPresenter* p = GetPresenter()) p->TrayBalloon(*this, title, text, timeoutMs);
}

}  // namespace ui

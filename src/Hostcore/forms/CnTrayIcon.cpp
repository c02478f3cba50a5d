/*
 * Carries mouse activity on the tray icon to the component's events and to its pop-up menu, and
 * keeps the shown icon in step with the properties. The tray model's callbacks call TrayMessage,
 * which calls the virtual mouse methods, and these call the On... handlers. Property setters go
 * through RefreshTrayIcon, which fills the record and then copies it to the tray model. FActive is
 * the wish to be shown and FAdded whether the icon is shown; they differ while there is no
 * picture. The application's window procedure stays chained from constructor to destructor.
 */
#include "Hostcore/forms/CnTrayIcon.h"

#include <exception>

#include "platform/WinTypes.h"
#include "platform/ui/Application.h"

namespace {

// The icon's mouse messages as the classic callback carries them.
enum : ui::UINT {
    kMouseMove = 0x0200,
    kLButtonDown = 0x0201,
    kLButtonUp = 0x0202,
    kLButtonDblClk = 0x0203,
    kRButtonDown = 0x0204,
    kRButtonUp = 0x0205,
    kRButtonDblClk = 0x0206,
    kMButtonDown = 0x0207,
    kMButtonUp = 0x0208,
    kMButtonDblClk = 0x0209,
};
// The callback message number the icon record names (the tray model calls back directly).
constexpr std::uint32_t kCallbackMessage = 0xC000 + 0x2F1;

// GetKeyState is negative while the key is held; a toggle state alone leaves it non-negative, so
// it does not count.
ui::TShiftState CurrentShift() {
    ui::TShiftState s = 0;
    if (ui::GetKeyState(ui::VK_SHIFT) < 0) s |= ui::ssShift;
    if (ui::GetKeyState(ui::VK_CONTROL) < 0) s |= ui::ssCtrl;
    if (ui::GetKeyState(ui::VK_MENU) < 0) s |= ui::ssAlt;
    return s;
}

}  // namespace

TCnTrayIcon::TCnTrayIcon(ui::TComponent* AOwner) : ui::TComponent(AOwner) {
    FTray = new ui::TTrayIcon(this);
    // The status icon reports a click (press and release), a double click and a right click.
    FTray->OnClick = [this](ui::TComponent*) {
        // Press then release, in this order: up() raises Click only when down() has set the
        // button's bit.
        TrayMessage(kLButtonDown);
        TrayMessage(kLButtonUp);
    };
    FTray->OnDblClick = [this](ui::TComponent*) { TrayMessage(kLButtonDblClk); };
    FTray->OnRightClick = [this](ui::TTrayIcon*, ui::TPoint) {
        TrayMessage(kRButtonDown);
        TrayMessage(kRButtonUp);
    };
    ui::TApplication& app = ui::Application();
    // Saved before it is replaced, so that AppWindowHook can pass every message on.
    FAppWindowProc = app.WindowProc;
    app.WindowProc = [this](ui::TMessage& m) { AppWindowHook(m); };
    FHooked = true;
}

TCnTrayIcon::~TCnTrayIcon() {
    // The hook holds this object's pointer, so the saved procedure goes back before the members
    // are destroyed.
    if (FHooked) ui::Application().WindowProc = FAppWindowProc;
    FHooked = false;
    FEnabled = false;
    if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
    RemoveTrayIcon();
}

// FActive starts true, so a new object needs only a picture to appear. Without a picture,
// activating just records the wish.
void TCnTrayIcon::SetActive(bool value) {
    if (value == FActive) return;
    FActive = value;
    if (value) AddTrayIcon();
    else RemoveTrayIcon();
}

void TCnTrayIcon::SetHint(const std::string& value) {
    if (value == FHint) return;
    FHint = value;
    RefreshTrayIcon();
}

void TCnTrayIcon::SetIcon(const ui::TPicture& value) {
    FIcon = value;
    RefreshTrayIcon();
}

// Takes the application's picture once, when set to true. Setting it to false keeps the current
// picture.
void TCnTrayIcon::SetUseAppIcon(bool value) {
    FUseAppIcon = value;
    if (value) SetIcon(ui::Application().Icon().Picture());
}

// Null is allowed and detaches the menu. Setting the same menu again ends with it registered once
// more.
void TCnTrayIcon::SetPopupMenu(ui::TPopupMenu* value) {
    if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
    FPopupMenu = value;
    if (value) value->FreeNotification(this);
}

void TCnTrayIcon::Notification(ui::TComponent* component, bool removing) {
    ui::TComponent::Notification(component, removing);
    // Without this a freed menu would still be used by the next click.
    if (removing && component == FPopupMenu) FPopupMenu = nullptr;
}

void TCnTrayIcon::FillIconData() { FIconData = FillIconRecord(FHint, !FIcon.Empty(), kCallbackMessage); }

// The tray model stands for the shell: shown = added, hint and picture = the record.
void TCnTrayIcon::ModifyTray() {
    // The tip comes from the record, not from FHint, so FillIconData has to run first.
    FTray->SetHint(FIconData.szTip);
    FTray->SetIcon(FIcon);
}

// An empty picture leaves the icon removed; RefreshTrayIcon tries again at the next change of hint
// or picture.
void TCnTrayIcon::AddTrayIcon() {
    RemoveTrayIcon();
    if (FIcon.Empty()) return;
    FClicked = 0;
    FillIconData();
    ModifyTray();
    FTray->SetVisible(true);
    FAdded = true;
}

// A hint set before the picture shows nothing yet; the picture then adds the icon with that hint.
// Emptying the picture removes the icon but leaves FActive true, so the next picture brings it
// back.
void TCnTrayIcon::RefreshTrayIcon() {
    if (!FAdded) {
        if (FActive) AddTrayIcon();
    } else if (!FIcon.Empty()) {
        FillIconData();
        ModifyTray();
    } else {
        RemoveTrayIcon();
    }
}

void TCnTrayIcon::RemoveTrayIcon() {
    if (FTray) FTray->SetVisible(false);
    FAdded = false;
    // A press from before the removal must not pair with a later release.
    FClicked = 0;
}

void TCnTrayIcon::HideApplication() {
    ui::TApplication& app = ui::Application();
    if (ui::TForm* main = app.MainForm(); main && !app.Minimized() && main->WindowState() != ui::TWindowState::wsMinimized) {
        // Saved before minimising, and not at all when already minimised, so a form hidden while
        // maximised comes back maximised.
        FSaveWindowState = main->WindowState();
        app.Minimize();
        main->Hide();
    }
}

void TCnTrayIcon::ShowApplication() {
    ui::TApplication& app = ui::Application();
    app.Restore();
    if (ui::TForm* main = app.MainForm()) {
        main->SetWindowState(FSaveWindowState == ui::TWindowState::wsMinimized ? ui::TWindowState::wsNormal
                                                                                : FSaveWindowState);
        app.BringToFront();
        main->Show();
    }
}

void TCnTrayIcon::BalloonHint(const std::string& Title, const std::string& Value, TBalloonType BalloonType,
                              std::int32_t DelaySeconds) {
    if (!FAcceptBalloons) throw EBalloonHintError("Balloon Hint not Supported.");
    FIconXP = FillBalloonRecord(Title, Value, BalloonType, DelaySeconds, !FIcon.Empty());
    FTray->ShowBalloonHint(FIconXP.szInfoTitle, FIconXP.szInfo, static_cast<int>(FIconXP.dwInfoFlags),
                           static_cast<unsigned>(DelaySeconds < 0 ? 0 : DelaySeconds));
    if (OnBalloonShow) OnBalloonShow(this);
}

void TCnTrayIcon::TrayMessage(ui::UINT mouseMessage) {
    if (!FEnabled) return;
    try {
        // Read once, so all events of one message carry the same keys and position.
        const ui::TShiftState shift = CurrentShift();
        const ui::TPoint at = ui::GetCursorPos();
        auto down = [&](TMouseButton b) {
            MouseDown(b, shift, at.X, at.Y);
            // Set after the handler returns: if MouseDown throws, the release raises no Click.
            FClicked |= static_cast<std::uint8_t>(b);
        };
        // With left and right held FClicked is 1 | 2 = 3; releasing left leaves 2 and raises
        // Click, then MouseUp. The bit is cleared before Click because the pop-up path processes
        // messages and may come back here.
        auto up = [&](TMouseButton b) {
            if (FClicked & static_cast<std::uint8_t>(b)) {
                FClicked &= static_cast<std::uint8_t>(~static_cast<std::uint8_t>(b));
                Click(b, shift, at.X, at.Y);
            }
            MouseUp(b, shift, at.X, at.Y);
        };
        // Sets no bit, so the release that ends a double click does not by itself count as another
        // click.
        auto dbl = [&](TMouseButton b) {
            DblClick();
            MouseDown(b, shift, at.X, at.Y);
        };
        switch (mouseMessage) {
            case kMouseMove: MouseMove(shift, at.X, at.Y); break;
            case kLButtonDown: down(TMouseButton::mbLeft); break;
            case kLButtonUp: up(TMouseButton::mbLeft); break;
            case kLButtonDblClk: dbl(TMouseButton::mbLeft); break;
            case kRButtonDown: down(TMouseButton::mbRight); break;
            case kRButtonUp: up(TMouseButton::mbRight); break;
            case kRButtonDblClk: dbl(TMouseButton::mbRight); break;
            case kMButtonDown: down(TMouseButton::mbMiddle); break;
            case kMButtonUp: up(TMouseButton::mbMiddle); break;
            case kMButtonDblClk: dbl(TMouseButton::mbMiddle); break;
            default: break;
        }
    } catch (const std::exception& e) {
        ui::Application().HandleException(e.what());
    }
}

void TCnTrayIcon::MouseDown(TMouseButton button, ui::TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TCnTrayIcon::MouseMove(ui::TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TCnTrayIcon::MouseUp(TMouseButton button, ui::TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TCnTrayIcon::Click(TMouseButton button, ui::TShiftState shift, int x, int y) {
    // A shown menu replaces OnClick for the right button; OnMouseUp still follows.
    if (button == TMouseButton::mbRight && PopupAtCursor(x, y)) return;
    if (OnClick) OnClick(this, button, shift, x, y);
}

void TCnTrayIcon::DblClick() {
    // The menu's default item goes first; OnDblClick runs only when no item was clicked.
    if (!ClickDefaultMenuItem() && OnDblClick) OnDblClick(this);
}

bool TCnTrayIcon::PopupAtCursor(int x, int y) {
    if (!FActive || !FPopupMenu || !FPopupMenu->AutoPopup) return false;
    ui::Application().ProcessMessages();
    // A cursor at (100, 50) puts the menu at (94, 47), so the pointer starts just inside it.
    FPopupMenu->Popup(x - 6, y - 3);
    return true;
}

bool TCnTrayIcon::ClickDefaultMenuItem() {
    if (!FActive || !FPopupMenu || FPopupMenu->Items.Count() == 0) return false;
    for (const auto& item : FPopupMenu->Items.Items())
        if (item->Default && item->Enabled) {
            // Leaves the loop straight after the click, so the handler may change the items.
            item->Click();
            return true;
        }
    return false;
}

void TCnTrayIcon::AppWindowHook(ui::TMessage& message) {
    // Hiding comes before the saved procedure, which still gets the message.
    if (message.Msg == platform::WM_SYSCOMMAND && message.WParam == ui::SC_MINIMIZE && AutoHide && FActive) HideApplication();
    if (FAppWindowProc) FAppWindowProc(message);
}

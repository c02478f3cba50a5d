#pragma once
// TCnTrayIcon: one icon in the notification area over the ui layer's tray model: its tip, balloon
// messages, a pop-up menu on a right click, the menu's default item on a double click, and hiding
// the whole application there and bringing it back (also when the application is minimised with
// AutoHide on).
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "Hostcore/forms/TrayIconRecords.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Menus.h"
#include "platform/ui/TrayIcon.h"

enum class TMouseButton : std::uint8_t { mbLeft = 1, mbRight = 2, mbMiddle = 4 };

class EBalloonHintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TCnTrayIcon : public ui::TComponent {
public:
    using TMouseEvent = std::function<void(TCnTrayIcon* sender, TMouseButton button, ui::TShiftState shift, int x, int y)>;
    using TMouseMoveEvent = std::function<void(TCnTrayIcon* sender, ui::TShiftState shift, int x, int y)>;
    using TTrayNotifyEvent = std::function<void(TCnTrayIcon* sender)>;

    explicit TCnTrayIcon(ui::TComponent* AOwner);
    ~TCnTrayIcon() override;

    bool Active() const { return FActive; }
    void SetActive(bool value);
    void ShowIcon() { SetActive(true); }
    void HideIcon() { SetActive(false); }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }
    bool AutoHide = false;
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& value);
    const ui::TPicture& Icon() const { return FIcon; }
    void SetIcon(const ui::TPicture& value);
    bool UseAppIcon() const { return FUseAppIcon; }
    void SetUseAppIcon(bool value);
    ui::TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(ui::TPopupMenu* value);

    TMouseEvent OnClick, OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TTrayNotifyEvent OnDblClick, OnBalloonShow;

    void HideApplication();
    void ShowApplication();
    // Throws EBalloonHintError when balloons cannot be shown.
    void BalloonHint(const std::string& Title, const std::string& Value, TBalloonType BalloonType, std::int32_t DelaySeconds);

    // The icon's mouse message (the classic callback's lParam: WM_MOUSEMOVE .. WM_MBUTTONDBLCLK).
    void TrayMessage(ui::UINT mouseMessage);

    bool Added() const { return FAdded; }
    const TTrayIconRecord& IconData() const { return FIconData; }
    const TBalloonRecord& IconXP() const { return FIconXP; }
    // The model the icon is shown through.
    ui::TTrayIcon& Tray() { return *FTray; }

protected:
    void Notification(ui::TComponent* component, bool removing) override;
    virtual void FillIconData();
    virtual void Click(TMouseButton button, ui::TShiftState shift, int x, int y);
    virtual void DblClick();
    virtual void MouseDown(TMouseButton button, ui::TShiftState shift, int x, int y);
    virtual void MouseMove(ui::TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, ui::TShiftState shift, int x, int y);

private:
    void AddTrayIcon();
    void RefreshTrayIcon();
    void RemoveTrayIcon();
    void ModifyTray();
    bool PopupAtCursor(int x, int y);
    bool ClickDefaultMenuItem();
    void AppWindowHook(ui::TMessage& message);

    ui::TTrayIcon* FTray = nullptr;
    bool FAcceptBalloons = true;
    bool FActive = true;
    bool FAdded = false;
    bool FEnabled = true;
    std::uint8_t FClicked = 0;
    TTrayIconRecord FIconData;
    TBalloonRecord FIconXP;
    ui::TPicture FIcon;
    std::string FHint;
    ui::TPopupMenu* FPopupMenu = nullptr;
    bool FUseAppIcon = false;
    bool FHooked = false;
    std::function<void(ui::TMessage&)> FAppWindowProc;
    ui::TWindowState FSaveWindowState = ui::TWindowState::wsNormal;
};

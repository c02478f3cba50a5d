#pragma once
// TfrmSubBrowser: the visible browser window. Adds to TMainForm its registration with the hub,
// the creation parameters by run mode and tray mode, the close rules of the application main
// window, the tray, bubbles' focus hand-back, WM_BRING_FRONT with the debug buttons, and the
// embedded window's messages to its caller.
#include <memory>

#include "Hostcore/forms/MainForm.h"
#include "Hostcore/forms/WindowDecorations.h"
#include "platform/ui/Menus.h"

class TfrmSubBrowser : public TMainForm {
public:
    // As the application's form factory makes it (InitMainForm): construction only.
    explicit TfrmSubBrowser(ui::TComponent* AOwner);
    TfrmSubBrowser(ui::TComponent* AOwner, const TOpenNewFormSet& theFormSet, TProcWebBrowserEventEx aWebEventEx);
    ~TfrmSubBrowser() override;
    std::string ClassName() const override { return "TfrmSubBrowser"; }
    bool IsSubBrowser() const override { return true; }

    void MinWindow() override;
    void SetMainFormToFront() override;
    bool MinimizeToTray();
    TTrayIconSeam* TrayIcon() const { return FCnTrayIcon.get(); }
    bool CloseQuery() override;

    ui::TSpeedButton* btnDebug = nullptr;
    ui::TSpeedButton* btnRefresh = nullptr;
    ui::TSpeedButton* btnDebugClose = nullptr;
    ui::TPopupMenu* pmTray = nullptr;
    platform::HWND FcurActiveWnd = 0;
    std::int64_t FInitPopTime = 0;
    platform::HWND FCurFocus = 0;

    void FormActivate();
    void ApplicationActivate();
    void WMBringFront(ui::WPARAM wParam);

protected:
    void CreateParams(ui::TCreateParams& params) override;
    void WndProc(ui::TMessage& message) override;
    void DoClose(ui::TCloseAction& action) override;
    void Activated(bool active) override;
    void tmrAutoCloseTimer() override;

private:
    void SubFormCreate();
    void BuildDebugButtons();
    void BuildTrayMenu();
    std::unique_ptr<TTrayIconSeam> FCnTrayIcon;
    int activateHandler_ = 0;
};

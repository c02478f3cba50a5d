#include "Hostcore/forms/WindowTrayIcon.h"

#include "Hostcore/forms/SubBrowser.h"
#include "platform/ui/Application.h"

TWindowTrayIcon::TWindowTrayIcon(TMainForm& form) : FIcon(nullptr) {
    ui::TApplication& app = ui::Application();
    FIcon.SetActive(false);  // shown when the window says so
    // Without an application icon a plain square stands in: an icon that is never shown would
    // leave an application hidden to the tray with no way back.
    if (app.HasIcon()) {
        FIcon.SetUseAppIcon(true);
        FAppIcon = FIcon.Icon();
    } else {
        ui::TBitmap32 square(16, 16);
        square.Fill(0x8A5A2E, 255);
        FAppIcon.Assign(square);
    }
    FBlank.Assign(ui::TBitmap32(FAppIcon.Width(), FAppIcon.Height()));
    FIcon.SetIcon(FAppIcon);
    FIcon.SetHint(app.Title());
    if (auto* window = dynamic_cast<TfrmSubBrowser*>(&form)) FIcon.SetPopupMenu(window->pmTray);
    auto open = [] {
        ui::Application().Restore();
        ui::Application().BringToFront();
    };
    FIcon.OnClick = [open](TCnTrayIcon*, TMouseButton, ui::TShiftState, int, int) { open(); };
    FIcon.OnDblClick = [open](TCnTrayIcon*) { open(); };
}

void TWindowTrayIcon::ShowBalloon(const std::string& title, const std::string& text, int type, unsigned timeoutMs) {
    const TBalloonType kinds[] = {TBalloonType::btNone, TBalloonType::btInfo, TBalloonType::btWarning,
                                  TBalloonType::btError};
    FIcon.BalloonHint(title, text, type >= 0 && type <= 3 ? kinds[type] : TBalloonType::btNone,
                      static_cast<std::int32_t>(timeoutMs));
}

std::unique_ptr<TTrayIconSeam> MakeWindowTrayIcon(TMainForm& form) { return std::make_unique<TWindowTrayIcon>(form); }

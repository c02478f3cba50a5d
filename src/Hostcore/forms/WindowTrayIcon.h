#pragma once
// The notification-area icon of the application's main window (tray modes 0 and 3): the
// application's icon and title, the window's tray menu, a click or double click opens the
// application; blinking swaps in a blank icon.
#include <memory>
#include <string>

#include "Hostcore/forms/CnTrayIcon.h"
#include "Hostcore/forms/WindowDecorations.h"

class TWindowTrayIcon : public TTrayIconSeam {
public:
    explicit TWindowTrayIcon(TMainForm& form);
    void SetVisible(bool visible) override { FIcon.SetActive(visible); }
    bool Visible() const override { return FIcon.Active(); }
    void ShowBalloon(const std::string& title, const std::string& text, int type, unsigned timeoutMs) override;
    void ShowEmptyIcon(bool empty) override { FIcon.SetIcon(empty ? FBlank : FAppIcon); }
    TCnTrayIcon& Icon() { return FIcon; }

private:
    TCnTrayIcon FIcon;
    ui::TPicture FAppIcon, FBlank;
};

std::unique_ptr<TTrayIconSeam> MakeWindowTrayIcon(TMainForm& form);

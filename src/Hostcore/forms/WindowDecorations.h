#pragma once
// The drop shadow and the notification-area icon of a browser window, reached through factories
// (tests may replace them). An empty factory: windows have no shadow, or the application main
// window has no tray icon (tray modes 0 and 3 then behave as mode 1).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/WinTypes.h"

class TMainForm;

class TFormShadowSeam {
public:
    virtual ~TFormShadowSeam() = default;
    virtual void SetActive(bool on) = 0;
    virtual bool Active() const = 0;
    virtual platform::HWND Handle() = 0;
};

class TTrayIconSeam {
public:
    virtual ~TTrayIconSeam() = default;
    virtual void SetVisible(bool visible) = 0;
    virtual bool Visible() const = 0;
    // Balloon types: 1 information.
    virtual void ShowBalloon(const std::string& title, const std::string& text, int type, unsigned timeoutMs) = 0;
    // The empty icon (blink) or the application icon.
    virtual void ShowEmptyIcon(bool empty) = 0;
    // Restore the application (tray menu "open", click, double-click) is wired by the maker.
    std::intptr_t Tag = 0;
};

struct TWindowDecorations {
    std::function<std::unique_ptr<TFormShadowSeam>(TMainForm&)> MakeShadow;
    std::function<std::unique_ptr<TTrayIconSeam>(TMainForm&)> MakeTrayIcon;
};

TWindowDecorations& WindowDecorations();

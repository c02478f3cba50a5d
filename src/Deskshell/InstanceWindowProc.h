#pragma once
// The procedure put on the application window for the instance message: a second start asks
// (wParam 2) and is answered with the main window (wParam 1, which ends the asker); an outside
// program asks for the context window (wParam 3). Every other message goes on to the procedure
// the window had before.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/WindowProc.h"

// Message 3025: the context window's handle, to whoever asked for it.
inline constexpr platform::UINT WM_ANNOUNCE_HANDLE = 3025;

class TInstanceWindowProc final : public platform::WindowProc {
public:
    enum : platform::WPARAM { kAnswerMainWindow = 1, kRequestRestore = 2, kRequestContextWindow = 3 };

    TInstanceWindowProc(platform::HWND appWindow, platform::UINT instanceMessage);
    // Puts this procedure on the application window, keeping the one it had.
    void Install();
    void Uninstall();

    platform::UINT InstanceMessage() const { return FInstanceMessage; }
    // The context window (0 once the context object is gone: nothing answers wParam 3 then).
    std::function<platform::HWND()> ContextWindow;
    // The main window (0 while there is none yet).
    std::function<platform::HWND()> MainWindow;
    // Called when wParam 1 arrives with a window: by default the process ends (exit code 255).
    std::function<void()> OnHandedOver;

    // Answers the requests that came before the main window existed.
    void MainWindowReady();

    platform::LRESULT WndProc(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wParam,
                              platform::LPARAM lParam) override;
    bool CarriesPointer(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) const override;

private:
    void AnswerRestore(platform::HWND asker);
    platform::HWND FAppWindow;
    platform::UINT FInstanceMessage;
    platform::WindowProc* FPrevious = nullptr;
    std::vector<platform::HWND> FWaiting;
};

/*
 * Takes over the application window's procedure so that one instance message, with wParam choosing
 * the case, links a second start, the running instance and outside programs. A restore request is
 * answered at once when a main window exists; otherwise its sender waits in FWaiting until
 * MainWindowReady. Install has to run first, since it stores the procedure that other messages are
 * passed to.
 */
#include "Deskshell/InstanceWindowProc.h"

#include <algorithm>

#include "Deskshell/FrameworkClient.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "platform/Window.h"
#include "platform/ui/Application.h"

using namespace platform;

namespace {

// The window in lParam must be the asker's own: a peer cannot point the answer at a third
// process's window.
bool AskerOwnsWindow(HWND asker) {
    std::uint32_t pid = 0;
    if (!asker || !GetWindowThreadProcessId(asker, &pid)) return false;
    return pid == MessageSenderPid();
}

// The running instance brings its own window up: the asking process cannot raise a window of
// another process here.
void BringUp(HWND main) {
    ui::TForm* form = ui::TForm::FromHandle(main);
    // A hidden form is left hidden, yet AnswerRestore still posts its answer to the asker.
    if (!form || !form->Visible()) return;
    if (form->WindowState() == ui::TWindowState::wsMinimized) form->SetWindowState(ui::TWindowState::wsNormal);
    form->BringToFront();
    form->SetFocus();
}

}  // namespace

TInstanceWindowProc::TInstanceWindowProc(HWND appWindow, UINT instanceMessage)
    : FAppWindow(appWindow), FInstanceMessage(instanceMessage) {}

void TInstanceWindowProc::Install() { FPrevious = SetWindowProcedure(FAppWindow, this); }

void TInstanceWindowProc::Uninstall() {
    // FPrevious is kept, so a call still arriving here can be passed on.
    if (FPrevious) SetWindowProcedure(FAppWindow, FPrevious);
}

bool TInstanceWindowProc::CarriesPointer(UINT msg, WPARAM wParam, LPARAM lParam) const {
    // The instance message holds a window handle in lParam, not an address. A message number of 0
    // means there is none, and everything is passed on.
    if (FInstanceMessage && msg == FInstanceMessage) return false;
    return FPrevious ? FPrevious->CarriesPointer(msg, wParam, lParam) : WindowProc::CarriesPointer(msg, wParam, lParam);
}

LRESULT TInstanceWindowProc::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!FInstanceMessage || msg != FInstanceMessage) return FPrevious ? FPrevious->WndProc(hwnd, msg, wParam, lParam) : 0;
    const HWND window = static_cast<HWND>(lParam);
    switch (wParam) {
        case kAnswerMainWindow:
            if (!window) break;
            // Taken off before the handover, so a second answer cannot run it again.
            Uninstall();
            if (OnHandedOver) OnHandedOver();
            else TerminateSelf();
            break;
        case kRequestRestore: {
            if (!AskerOwnsWindow(window)) break;
            ui::Application().Restore();
            const HWND main = MainWindow ? MainWindow() : 0;
            QuietLog("收到Restore%d，返回：%d", static_cast<std::int64_t>(window), static_cast<std::int64_t>(main));
            if (main) AnswerRestore(window);
            else if (std::find(FWaiting.begin(), FWaiting.end(), window) == FWaiting.end()) FWaiting.push_back(window);
            break;
        }
        case kRequestContextWindow: {
            const HWND context = ContextWindow ? ContextWindow() : 0;
            if (!context || !AskerOwnsWindow(window)) break;
            QuietLog("收到广播%d，返回：%d", static_cast<std::int64_t>(window), static_cast<std::int64_t>(context));
            PostMessage(window, WM_ANNOUNCE_HANDLE, 3, static_cast<LPARAM>(context));
            break;
        }
    }
    return 0;
}

void TInstanceWindowProc::AnswerRestore(HWND asker) {
    const HWND main = MainWindow ? MainWindow() : 0;
    if (!main) return;
    BringUp(main);
    PostMessage(asker, FInstanceMessage, kAnswerMainWindow, static_cast<LPARAM>(main));
}

// Call this once MainWindow yields a handle: the list is emptied first, and an asker for whom
// AnswerRestore finds 0 is not queued again. The swap also lets requests that arrive during the
// loop go into a fresh list without disturbing it.
void TInstanceWindowProc::MainWindowReady() {
    std::vector<HWND> waiting;
    waiting.swap(FWaiting);
    for (HWND asker : waiting)
        if (IsWindow(asker)) AnswerRestore(asker);
}

// The window messages every TMainForm answers: hit test, drag, opening in a new window from
// another thread, page loaded, show and size for the host, work-area fit, caption layout,
// automatic tests, a closed IE page and the modal result.
#include <filesystem>

#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/forms/FormMessages.h"
#include "Hostcore/forms/LoadingPage.h"
#include "Hostcore/forms/MainForm.h"
#include "Hostcore/forms/WindowOpening.h"
#include "Hostcore/portico/Portico.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/ui/Application.h"
#include "shared/LogWriter.h"

using ui::HWND;
using ui::LPARAM;
using ui::LRESULT;
using ui::UINT;
using ui::WPARAM;

namespace {
constexpr WPARAM SC_DRAGMOVE = 0xF017;
}

// A message added to WndProc with an address in one of its words has to be listed here as well.
bool TMainForm::CarriesPointer(UINT msg, WPARAM wParam, LPARAM lParam) const {
    // The URL and the form set of a cross-thread open, the view of a closed page.
    if (msg == WM_OPEN_IN_NEW_FORM || msg == WM_BROWSER_CLOSED) return true;
    if (CallerMessageCarriesPointer(msg, lParam)) return true;
    return ui::TForm::CarriesPointer(msg, wParam, lParam);
}

// Caller messages get the first look, then the messages of this class; what is left goes to the
// base form. A standard exception thrown by a handler ends here as a log line, and m.Result keeps
// the value it had at the throw.
void TMainForm::WndProc(ui::TMessage& m) {
    try {
        if (CallerMessage(m)) return;
        switch (m.Msg) {
            case platform::WM_NCHITTEST:
                m.Result = HitTest(m.LParam);
                if (m.Result == ui::HTCLIENT) ui::TForm::WndProc(m);
                return;
            case WM_START_WINDOW_DRAG: WMStartWindowDrag(); return;
            case WM_OPEN_IN_NEW_FORM: WMOpenInNewForm(m); return;
            case WM_PAGE_LOADED: WMPageLoaded(); return;
            case WM_SHOW_WEB_FORM: WMShowWebForm(m); return;
            case WM_SET_WEB_FORM_SIZE: {
                const int w = static_cast<int>(m.WParam), h = static_cast<int>(m.LParam);
                // A width of 0, or a height of 0 or less, keeps the current size: the words 0 and
                // 600 change only the height.
                SetBounds(Left(), Top(), w != 0 ? w : Width(), h > 0 ? h : Height());
                return;
            }
            case WM_FIT_WORK_AREA: WMFitWorkArea(m.WParam); return;
            case WM_LAYOUT_CAPTION_BUTTONS: LayoutCaptionButtons(); return;
            case WM_AUTO_TEST: WMAutoTest(); return;
            case WM_BROWSER_CLOSED: WMBrowserClosed(m.WParam); return;
            case WM_SET_MODAL_RESULT: SetModalResult(static_cast<ui::TModalResult>(m.WParam)); return;
            default: break;
        }
        ui::TForm::WndProc(m);
    } catch (const std::exception& e) {
        WriteLogLine(std::string("Error:") + e.what());
    }
}

// Records where the cursor is and posts the first drag message. WMStartWindowDrag compares against
// FPreMousePos, not against the coordinates in the message words.
void TMainForm::MoveWindow() {
    FPreMousePos = ui::GetCursorPos();
    platform::PostMessage(Handle(), WM_START_WINDOW_DRAG, static_cast<WPARAM>(FPreMousePos.X),
                          static_cast<LPARAM>(FPreMousePos.Y));
}

// Posts itself again until the cursor leaves FPreMousePos or the button is released, so a plain
// click does not enter the system's move loop.
void TMainForm::WMStartWindowDrag() {
    const ui::TPoint p = ui::GetCursorPos();
    if (!ui::LeftMouseButtonDown()) return;
    if (p == FPreMousePos) {
        if (!ProcessMessagesAndLive()) return;
        // Keeps the repeated posting from using a whole processor core while the mouse rests.
        platform::GetClock().SleepMs(1);
        platform::PostMessage(Handle(), WM_START_WINDOW_DRAG, 1, 1);
        return;
    }
    // The system's move loop follows the mouse from here.
    Perform(platform::WM_SYSCOMMAND, SC_DRAGMOVE, 0);
}

// Both words are addresses read during the call, so the sender must keep the string and the form
// set alive until it returns. On success the result is the new window's address.
void TMainForm::WMOpenInNewForm(ui::TMessage& m) {
    const char* url = reinterpret_cast<const char*>(m.WParam);
    const auto* set = reinterpret_cast<const TOpenNewFormSet*>(m.LParam);
    // Set before anything can go wrong, so an early return or an exception also reports failure.
    m.Result = kOpenInNewFormFailed;
    if (!url || !set) return;
    TMainForm* ret = nullptr;
    // The handler meant for sub windows goes first; the window's own handler is the fallback.
    const TProcWebBrowserEventEx e = FOnSubWebEventEx.Assigned() ? FOnSubWebEventEx : FOnWebEventEx;
    if (showUrlInNewForm(url, *set, e, ret) && ret) m.Result = static_cast<LRESULT>(reinterpret_cast<std::intptr_t>(ret));
}

void TMainForm::WMPageLoaded() {
    if (GetPortico().ControlParams.gUserCorvaneClassRoom) RemoveLoadingPages();
}

// With 1 the window is shown and the call returns at once with 0. With another value the sender
// waits until the modal window closes and receives its modal result.
void TMainForm::WMShowWebForm(ui::TMessage& m) {
    if (m.WParam == 1) {
        RestoreBoundRect();
        Show();
        if (IsApplicationMainForm() && GetPortico().ControlParams.FormParam.FullScreen)
            SetWindowState(ui::TWindowState::wsMaximized);
        m.Result = 0;
        return;
    }
    m.Result = ShowModal();
}

// Each message opens one window and lowers the counter. With AutoTestCnt 5, Retry sets the counter
// to 5 and opens a window, the next four messages open one each at 4 to 1, and the one after that
// asks again. Abort stops with 0, Ignore goes on with 2000.
void TMainForm::WMAutoTest() {
    const Tbrowser& b = GetPortico().ControlParams.Browser;
    if (!b.EnableDebugLog || b.AutoTestCnt <= 0) return;
    --iTestCloseCnt;
    if (iTestCloseCnt <= 0) {
        constexpr std::uint32_t MB_ABORTRETRYIGNORE = 0x2, MB_DEFBUTTON2 = 0x100, MB_TOPMOST = 0x40000;
        constexpr int IDABORT = 3, IDRETRY = 4;
        const int answer = platform::ShowMessageBox("测试完毕，请选择？", "注意",
                                                    MB_ABORTRETRYIGNORE | platform::MB_ICONWARNING | MB_DEFBUTTON2 | MB_TOPMOST);
        iTestCloseCnt = answer == IDABORT ? 0 : answer == IDRETRY ? b.AutoTestCnt : 2000;
    }
    if (iTestCloseCnt <= 0) return;
    WriteLogLine("第:" + std::to_string(iTestCloseCnt) + "/" + std::to_string(b.AutoTestCnt) + "次测试");
    TMainForm* w = OpenSubBrowser(0, nullptr, false, nullptr, FOnWebEventEx, TMyBrowser::LastUrl());
    if (!w) return;
    w->RestoreBoundRect();
    w->Show();
}

// The address may belong to a view that is already gone, so it is only compared with the
// container's children and used once it is found among them.
void TMainForm::WMBrowserClosed(WPARAM viewWord) {
    if (IsEmbeddedMode()) return;
    auto* view = reinterpret_cast<TMyBrowser*>(viewWord);
    for (ui::TControl* c : pnl_Container->Controls())
        if (c == view) {
            view->SendWindowCloseEvent();
            return;
        }
}

// Window commands of a page on its root window (move, maximise, minimise, close), the window
// state it may ask about, and the end of a modal window with the page's values.
#include "Hostcore/browser/BuiltinArguments.h"
#include "Hostcore/browser/BuiltinFunctions.h"
#include "Hostcore/browser/CallParamsJson.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/browser/PageCallDispatch.h"
#include "Hostcore/forms/FormMessages.h"
#include "Hostcore/forms/MainForm.h"
#include "platform/CodePage.h"
#include "platform/Messages.h"
#include "shared/LogWriter.h"

using engine::ICefProcessMessage;

void PageMoveWindow(TMyBrowser& view, const ICefProcessMessage&) {
    if (TMainForm* root = view.GetRootForm()) root->MoveWindow();
}

// Works as a toggle: a normal window is maximised, while a maximised or minimised one goes back to
// normal. A view under host control is left alone.
void PageMax(TMyBrowser& view, const ICefProcessMessage&) {
    TMainForm* root = view.GetRootForm();
    if (!root || view.IsHostControlled()) return;
    root->SetWindowState(root->WindowState() == ui::TWindowState::wsNormal ? ui::TWindowState::wsMaximized
                                                                           : ui::TWindowState::wsNormal);
}

void PageMin(TMyBrowser& view, const ICefProcessMessage&) {
    if (TMainForm* root = view.GetRootForm()) root->MinWindow();
}

// The close event goes out first, while the window still exists. Under host control that event is
// all that happens, and closing is left to the host.
void PageClose(TMyBrowser& view, const ICefProcessMessage&) {
    if (!view.GetRootForm()) return;
    view.SendWindowCloseEvent();
    if (!view.IsHostControlled()) view.CloseRootForm();
}

// Answers in every case, so the page's wait ends: an unknown question, a missing window or an
// exception gives an empty text.
void PageQueryInfo(TMyBrowser& view, const ICefProcessMessage& message) {
    std::string reply;
    try {
        TPageArguments args(message);
        TMainForm* root = view.GetRootForm();
        if (args.Count() >= 1 && root && platform::SameTextAscii(args.Text(1), "WindowState")) {
            switch (root->WindowState()) {
                case ui::TWindowState::wsNormal: reply = "wsNormal"; break;
                case ui::TWindowState::wsMinimized: reply = "wsMinimized"; break;
                case ui::TWindowState::wsMaximized: reply = "wsMaximized"; break;
            }
        }
    } catch (const std::exception& e) {
        WriteLogLine(std::string("QueryInfo 异常：") + e.what());
    }
    ReturnSyncResult(view, message, reply);
}

void PageModalResult(TMyBrowser& view, const ICefProcessMessage& message) {
    TMainForm* root = view.GetRootForm();
    // Without a modal context the window was not opened for a result, and the call does nothing.
    if (!root || !root->IModalAppContext) return;
    // Only this library implements the call context, so the window's context is its own class.
    auto* context = static_cast<TAppcontext*>(root->IModalAppContext->Instance());
    if (!context) return;
    // Besides returning the record, this call fills FJsCallerInf with the page's arguments, so it
    // must run before the lines below read them. Starting at item 0 takes in all page arguments; a
    // message of three items yields just the first.
    context->FJsCallerInf->FJsonParams = BuildCallParamsJson(0, "ModalResult", message, 0, *context);
    if (context->FJsCallerInf->FunCount() < 1) return;
    // Posted rather than sent, so this function returns to its caller before the window handles
    // the result. The page's first argument, read as an integer, travels in WPARAM.
    platform::PostMessage(root->Handle(), WM_SET_MODAL_RESULT,
                          static_cast<platform::WPARAM>(context->FJsCallerInf->GetFunParamAsInteger(0, 0)), 0);
}

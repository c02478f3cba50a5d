// Show and PopBubble: a page opens a window, or a bubble in the screen's corner, or reuses the
// window registered under the name it gives; a host that hides the head bar may cancel or
// redirect the opening first.
#include "Hostcore/browser/AppContextFactory.h"
#include "Hostcore/browser/BuiltinArguments.h"
#include "Hostcore/browser/BuiltinFunctions.h"
#include "Hostcore/browser/EventReply.h"
#include "Hostcore/browser/HostEvents.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/forms/MainForm.h"
#include "Hostcore/forms/ObjectAddress.h"
#include "Hostcore/forms/WindowOpening.h"
#include "Hostcore/portico/Portico.h"
#include "Hostcore/f_pubfuncs.h"
#include "shared/LogWriter.h"
#include "shared/TextValues.h"

using engine::ICefProcessMessage;

namespace {

// The window parameters a page may set in its parameters text, in the order they are read.
constexpr const char* kPageWindowKeys[] = {"HideHeadBar", "OpenMode",       "HideBoard",
                                           "HidePageControl", "HideToolBar", "Fixed",
                                           "HideWebBoarder",  "HideActionButton", "FullScreen"};

// What the page asked for, with defaults standing in for arguments it left out. A width or height
// of 0 or less means "not given": WindowParams passes on positive sizes only.
struct TShowRequest {
    std::string url;
    bool useIE = false;
    int width = 0;
    int height = 0;
    std::string title;
    std::string parameters;
    std::string formName;
    int closeDelay = 0;
};

// The meaning of the fifth argument depends on how many there are. With exactly five (url, useIE,
// 800, 600, p), p is the parameters text; from six on, the fifth is the title. The sixth is then
// the parameters text for Show, but the close delay for a bubble, whose parameters move to the
// seventh place.
TShowRequest ReadRequest(const TPageArguments& args, bool bubble) {
    const std::size_t k = args.Count();
    TShowRequest r;
    r.url = args.Text(1);
    if (k > 1) r.useIE = args.Bool(2);
    if (k > 2) r.width = args.Int(3);
    if (k > 3) r.height = args.Int(4);
    if (k > 5) {
        r.title = args.Text(5);
        if (bubble) {
            r.closeDelay = args.Int(6);
            if (k > 6) r.parameters = args.Text(7);
        } else {
            r.parameters = args.Text(6);
            if (k > 6) r.formName = args.Text(7);
        }
    } else if (k == 5) {
        r.parameters = args.Text(5);
    }
    return r;
}

// Turns the request into the parameter object OpenSubBrowser takes. A key the page left out or
// gave an empty value is not set, so whatever the object holds by default stands.
TIntfPtr<IControlParamsInf> WindowParams(const TShowRequest& r, bool bubble) {
    TIntfPtr<IControlParamsInf> params = TIntfPtr<IControlParamsInf>::Adopt(NewControlParams());
    if (r.width > 0) params->SetIntParamValue("Width", r.width);
    if (r.height > 0) params->SetIntParamValue("Height", r.height);
    // OpenMode becomes 3 only when the page sent a parameters text without that key. With no
    // parameters text at all, none of the listed keys is touched, OpenMode included.
    if (!r.parameters.empty()) {
        for (const char* key : kPageWindowKeys) {
            const std::string value = GetKeyValue(r.parameters, key);
            if (!value.empty()) params->SetParamValue(key, value.c_str());
            else if (std::string_view(key) == "OpenMode") params->SetIntParamValue(key, 3);
        }
    }
    if (bubble) params->SetParamValue("AsPopBubble", "1");
    return params;
}

// Event 2 to the host; false when it cancels. A host that answers may give another URL.
bool AskHost(TMyBrowser& view, TShowRequest& r) {
    // The host sees the address and the window name. If SendEvent returns false, the opening goes
    // ahead with the request unchanged; a missing or unreadable Cancel counts as "do not cancel".
    TIntfPtr<TAppcontext> context = NewAppContext(view, {"URL", "targetFrameName"}, {r.url, r.formName});
    FillDefaultControlParams(context->FControlParamsInf);
    std::string reply;
    if (!SendEvent(view, 2, "OnNewWindow2", reply, *context, 0)) return true;
    if (TextToBoolean(EventReplyValue(*context, reply, "Cancel")).value_or(false)) return false;
    r.url = EventReplyValue(*context, reply, "URL");
    return true;
}

// The cast is unchecked, so whatever is registered with the portico under a name must be a
// TMainForm, as the windows ShowForm registers are. Null means no window has that name.
TMainForm* FindNamedForm(const std::string& name) {
    WriteLogLine("get " + name + " in");
    auto* form = static_cast<TMainForm*>(GetPortico().GetForm(name));
    WriteLogLine("get " + name + " Out" + ObjectAddressText(form));
    return form;
}

// Runs both page functions: read the request, let the host object, reuse or open a window, then
// set title, state and close timer. No result goes back to the page, and exceptions end here in
// the log.
void ShowForm(TMyBrowser& view, const ICefProcessMessage& message, bool bubble) {
    try {
        TPageArguments args(message);
        if (args.Count() == 0) return;
        TShowRequest r = ReadRequest(args, bubble);
        TIntfPtr<IControlParamsInf> params = WindowParams(r, bubble);
        // Macros are replaced before the host is asked, so the event carries the finished address.
        // An address the host gives in return is used as it comes, without another replacement.
        r.url = GetPortico().SetMacroValue(r.url);
        if (std::string_view(params->GetParamValue("HideHeadBar")) == "1" && view.HasEventTarget() && !AskHost(view, r))
            return;

        // ReadRequest never fills formName for a bubble, so a bubble gets a new window each time.
        TMainForm* form = r.formName.empty() ? nullptr : FindNamedForm(r.formName);
        if (form) {
            // A reused window keeps its size and options: of the parameters built above, only
            // FullScreen still has an effect on it, further down. It is restored first because a
            // minimised window would stay out of sight.
            if (form->WindowState() == ui::TWindowState::wsMinimized) form->SetWindowState(ui::TWindowState::wsNormal);
            form->BringToFront();
            form->SetFocus();
            form->SetUrl(r.url);
        } else {
            form = OpenSubBrowser(0, nullptr, r.useIE, params.get(), view.OnWebEventEx, r.url);
            if (!form) return;
            form->FFormName = r.formName;
            if (GetPortico().AppendForm(r.formName, form))
                WriteLogLine("记忆 " + r.formName + " 成功 " + ObjectAddressText(form));
        }
        // A title the page gives stays; without one the page's own title may show.
        form->FTitleCanChg = true;
        form->SetTitle(r.title);
        // A reused window may still hold false from an earlier call that gave a title, which is
        // why the flag is set to true before this choice.
        if (!r.title.empty()) form->FTitleCanChg = false;
        form->Show();
        if (std::string_view(params->GetParamValue("FullScreen")) == "1") form->SetWindowState(ui::TWindowState::wsMaximized);
        // The delay is 0 when the page gave fewer than six arguments.
        if (bubble) form->SetAutoCloseTime(r.closeDelay);
    } catch (const std::exception& e) {
        WriteLogLine(std::string("ShowForm异常：") + e.what());
    }
}

}  // namespace

void PageShow(TMyBrowser& view, const ICefProcessMessage& message) { ShowForm(view, message, false); }

void PagePopBubble(TMyBrowser& view, const ICefProcessMessage& message) { ShowForm(view, message, true); }

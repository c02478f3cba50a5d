// The messages of caller programs: open a URL by data copy, open a window described in the
// browser block, close, hide and show, navigate, register a parent process, the open options
// and scripts run for the host.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Hostcore/SharedCallData.h"
#include "Hostcore/browser/BrowserList.h"
#include "Hostcore/browser/BrowserMessages.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/f_pubfuncs.h"
#include "Hostcore/forms/FormMessages.h"
#include "Hostcore/forms/HubRegistry.h"
#include "Hostcore/forms/HubWindow.h"
#include "Hostcore/forms/MainForm.h"
#include "Hostcore/portico/Portico.h"
#include "Hostcore/script/uPSScriptMain.h"
#include "platform/CodePage.h"
#include "platform/Messages.h"
#include "platform/WinTypes.h"
#include "shared/LogWriter.h"
#include "shared/ProcessUtils.h"

using ui::HWND;
using ui::LPARAM;
using ui::LRESULT;
using ui::UINT;
using ui::WPARAM;

namespace {

// The items of a data-copy text: split at every single space.
std::vector<std::string> SplitAtSpaces(std::string_view text) {
    // Two spaces in a row give an empty item between them, and an empty text gives one empty item,
    // so the result has at least one entry.
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t sp = text.find(' ', start);
        items.emplace_back(text.substr(start, sp == std::string_view::npos ? std::string_view::npos : sp - start));
        if (sp == std::string_view::npos) return items;
        start = sp + 1;
    }
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, or it would match at every
    // position.
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

// The view that a window holds now (none is made for asking).
TMyBrowser* ExistingView(TMainForm& form) {
    for (ui::TControl* c : form.pnl_Container->Controls())
        if (auto* view = dynamic_cast<TMyBrowser*>(c)) return view;
    return nullptr;
}

// Whether `handle` is the window of one of this process's views.
bool IsOwnView(HWND handle) {
    bool found = false;
    if (handle == 0) return false;
    // Returning false ends the walk at the match; otherwise the next view would overwrite found.
    ForEachBrowser([&](TMyBrowser* view) {
        found = view->HandleAllocated() && view->Handle() == handle;
        return !found;
    });
    return found;
}

std::string FolderOfProcess(std::uint32_t pid) {
    // "/opt/app/run" gives "/opt/app/"; a process whose path cannot be read gives the empty text.
    const std::string exe = GetProcessModulePath(pid);
    if (exe.empty()) return "";
    return std::filesystem::path(exe).parent_path().string() + "/";
}

TMainForm* Hub(TMainForm& self) {
    // Without a hub the window acts as its own hub, so callers get no null.
    TMainForm* hub = HubWindow();
    return hub ? hub : &self;
}

}  // namespace

bool TMainForm::CallerMessageCarriesPointer(UINT msg, LPARAM lParam) {
    // The text form of a navigation and the host's script with its error buffer.
    return (msg == WM_NAVIGATE_URL && lParam == 10) || msg == WM_RUN_PASCAL_SCRIPT;
}

// Returns true when the message was dealt with here, and false leaves it to the caller. What the
// sender gets back is in m.Result.
bool TMainForm::CallerMessage(ui::TMessage& m) {
    switch (m.Msg) {
        case platform::WM_COPYDATA: {
            // The inherited handling runs first, so its result stands for data copies of another
            // kind and is replaced by 999 for ours.
            ui::TForm::WndProc(m);
            const auto* data = reinterpret_cast<const platform::COPYDATASTRUCT*>(m.LParam);
            if (!data || data->dwData != COPYDATA_OPEN_URL) return true;
            m.Result = 999;
            // Only the bytes the record holds; a terminator inside ends the text.
            std::string_view text;
            if (data->lpData && data->cbData > 0) {
                const char* bytes = static_cast<const char*>(data->lpData);
                text = std::string_view(bytes, strnlen(bytes, data->cbData));
            }
            const std::vector<std::string> items = SplitAtSpaces(text);
            // The first item is not looked at, the second is the address and the third holds the
            // title. "open page%201 Title=Test" opens "page 1" with the title "Test". As a space
            // separates items, one within the address has to arrive as %20. Too few items open
            // nothing, though the result is still 999.
            if (items.size() < 3) return true;
            const std::string url = ReplaceAll(items[1], "%20", " ");
            GetPortico().ControlParams.sGlobalTitle = GetKeyValue(items[2], "Title");
            FOpenFormSet.iOpenStat = TOpenState::OSInSelf;
            ForceOpenNewForm(0, true, FOnWebEventEx, false, true, true, true, true, false, url, 0, 0);
            return true;
        }
        case WM_FOCUS_WEB_FORM: {
            if (TMyBrowser* view = ExistingView(*this))
                if (auto b = view->EngineBrowser()) b->GetHost()->SetFocus(true);
            return true;
        }
        case WM_GET_WEB_ID: {
            TMyBrowser* view = ExistingView(*this);
            m.Result = view && view->HandleAllocated() ? static_cast<LRESULT>(view->Handle()) : 0;
            return true;
        }
        case WM_ANNOUNCE_HANDLE: m.Result = 100; return true;
        case WM_OPEN_NEW_BROWSER: WMOpenNewBrowser(m); return true;
        case WM_CLOSE_WEB_FORM: WMCloseWebForm(m.WParam, m.LParam); return true;
        case WM_HIDE_SHOW_WEB_FORM:
            if (m.WParam == 2) {
                // The place is saved before the window is moved, so that the other branch can
                // restore it. A window 800 wide is parked at left -900, fully beyond the left edge
                // of the primary screen.
                SaveBoundRect(Left(), Top(), Width(), Height());
                Hide();
                SetBounds(-Width() - 100, Top(), Width(), Height());
            } else {
                RestoreBoundRect();
                Show();
            }
            return true;
        case WM_NAVIGATE_URL: WMNavigateUrl(m); return true;
        case WM_REGISTER_PARENT_PROC: {
            m.Result = 0;
            // WPARAM 2 selects the block of the pre-run process, and any other value the common
            // one. If the block cannot be opened, the result stays 0.
            TShareMem& block = m.WParam == 2 ? GetPortico().gCvPreRunProcMem : GetPortico().gCvShareMem;
            if (!block.OpenMap()) return true;
            TProcInfo info{};
            std::memcpy(&info, block.pData(), sizeof info);
            // The record goes both ways: it comes in describing the caller and goes back into the
            // same block with this process's id and hub handle.
            RegisterParentProc(info);
            std::memcpy(block.pData(), &info, sizeof info);
            m.Result = GetPortico().ControlParams.gIsUseCef ? 100 : 200;
            // Signalled only after the answer is in the block, so a process waiting for the event
            // reads the finished record.
            block.SetSyEvent();
            return true;
        }
        case WM_SET_OPEN_OPTION:
            // An unknown option changes nothing but is still answered with 100.
            switch (m.WParam) {
                case 1: FOpenFormSet.iOpenStat = static_cast<TOpenState>(m.LParam & 0xFF); break;
                case 2: FOpenFormSet.bHideToolBar = static_cast<std::uint8_t>(m.LParam); break;
                case 3: FOpenFormSet.bHidePageControl = static_cast<std::uint8_t>(m.LParam); break;
                default: break;
            }
            m.Result = 100;
            return true;
        case WM_RUN_PASCAL_SCRIPT: {
            const char* script = reinterpret_cast<const char*>(m.WParam);
            char* buffer = reinterpret_cast<char*>(m.LParam);
            std::string message;
            if (RunScript(script ? script : "", message)) {
                m.Result = 100;
                return true;
            }
            if (buffer) {
                // The sender passes no length, so its buffer must hold kRunScriptErrorBuffer
                // bytes. A longer message is cut to leave room for the final zero.
                const std::size_t n = std::min(message.size(), kRunScriptErrorBuffer - 1);
                std::memcpy(buffer, message.data(), n);
                buffer[n] = '\0';
            }
            m.Result = -100;
            return true;
        }
        default: return false;
    }
}

// Opens the window described in the shared block and writes its handles back into the same record.
// The order matters: everything needed later is copied out of the block before the event is
// signalled, and the page is loaded only after that.
void TMainForm::WMOpenNewBrowser(ui::TMessage& m) {
    TShareMem& block = GetPortico().gCvShareMem;
    if (!block.OpenMap()) {
        m.Result = -1;
        return;
    }
    auto* rec = static_cast<TOpenNewFormSet*>(block.pData());
    // A window without its page control cannot show tabs, so a request for a tab becomes an open
    // in the window itself. The change is made in the record and so also reaches the new window's
    // form set below.
    if (rec->bHidePageControl && rec->iOpenStat == TOpenState::OSInTAB) rec->iOpenStat = TOpenState::OSInSelf;
    const std::string url = rec->Url();
    TMainForm* w = nullptr;
    {
        const bool savedPopout = FbSelfIsPopoutForm;
        // Puts the flag back when the block is left, also when ForceOpenNewForm throws; otherwise
        // this window would go on counting as a pop-out.
        struct Restore {
            TMainForm& self;
            bool value;
            ~Restore() { self.FbSelfIsPopoutForm = value; }
        } restore{*this, savedPopout};
        FbSelfIsPopoutForm = m.WParam == 2;
        // The address is passed empty here and set after the event, so the waiting caller is not
        // held up by the page.
        w = ForceOpenNewForm(rec->CallerHd, rec->bNeedShow, FOnWebEventEx, rec->bUseIE, rec->bHidePageControl,
                             rec->bHideHeadBar, rec->bHideStatusBar, rec->bHideToolBar, rec->bHideBoard, "",
                             rec->bHideActionButton, rec->bHideWebBoarder);
        if (w) SetCallerExePath(*w, FolderOfProcess(static_cast<std::uint32_t>(m.LParam)));
    }
    if (w) {
        // Copies the whole record, so the flags below must be set after it or they would be
        // overwritten. The hiding wishes themselves were already passed to ForceOpenNewForm.
        w->SetOpenFormSet(*rec);
        // Stays off until WM_CLOSE_WEB_FORM allows the close.
        w->FbCanClose = false;
        w->OpenFormSet().bNeedShow = 1;
        w->OpenFormSet().bHideBoard = 0;
        w->OpenFormSet().bHidePageControl = 0;
        rec->BrowserFormHd = w->Handle();
        rec->MainFormHd = Handle();
        // The identity travels in 32 bits; WM_CLOSE_WEB_FORM also finds a window by its handles.
        rec->BrowserForm = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(w));
    }
    const std::string frameCode = rec->FrameCode();
    // From here the caller may reuse the block, so the record is not read again; url and frameCode
    // are copies.
    block.SetSyEvent();
    if (w) {
        w->SetUrl(url);
        w->ApplyBrowserStyle(frameCode);
    }
    // Says that the request was read, even when no window came of it.
    m.Result = 100;
}

// Looks for the window first by its identity, then by its handles, and treats it according to
// mode. A target that matches no listed window is ignored.
void TMainForm::WMCloseWebForm(WPARAM mode, LPARAM target) {
    try {
        TMainForm* hub = Hub(*this);
        TMainForm* t = nullptr;
        {
            // The lock covers only the search; hiding, closing and deleting run after it is
            // released.
            std::lock_guard<std::recursive_mutex> guard(*hub->csObj);
            if (!hub->lstForms) return;
            const int n = hub->lstForms->Count();
            for (int i = 0; i < n && !t; ++i) {
                auto* f = reinterpret_cast<TMainForm*>(static_cast<std::intptr_t>(hub->lstForms->Items(i)->Key));
                // The target is compared as a number and not dereferenced, so an identity that is
                // out of date simply finds nothing.
                if (reinterpret_cast<std::intptr_t>(f) == target) t = f;
            }
            // Runs only if the first pass found nothing, so an identity wins over a handle with
            // the same number. Zero is left out because it would match a window without a handle.
            for (int i = 0; i < n && !t && target >= 0; ++i) {
                auto* f = reinterpret_cast<TMainForm*>(static_cast<std::intptr_t>(hub->lstForms->Items(i)->Key));
                if (target != 0 && (static_cast<LPARAM>(f->CreatedHandle()) == target ||
                                    (f->HandleAllocated() && static_cast<LPARAM>(f->Handle()) == target)))
                    t = f;
            }
        }
        if (!t) return;
        // Three ways to end: kCloseFreeAtOnce destroys the window without asking it,
        // kCloseOnlyAllow just lifts the ban on closing, and any other mode lifts it and closes
        // the window.
        if (mode == kCloseFreeAtOnce) {
            t->Hide();
            t->SetParentWindow(0);
            t->bDisableCaFree = true;
            // A window told to free itself is still inside its own message procedure.
            if (t == this) t->Release();
            else delete t;
            return;
        }
        t->FbCanClose = true;
        if (mode == kCloseOnlyAllow) return;
        t->SetParentWindow(0);
        t->Close();
    } catch (const std::exception& e) {
        WriteLogLine(std::string("WMCloseWebForm:") + e.what());
    }
}

// LPARAM selects the form: 10 is an address text pointed to by WPARAM, 1 an address in the shared
// block, 2 a script in the block. For the last two WPARAM is the expected length, and a mismatch
// answers 200. Other values do nothing and answer 100.
void TMainForm::WMNavigateUrl(ui::TMessage& m) {
    m.Result = 100;
    if (m.LParam == 10) {
        if (const char* url = reinterpret_cast<const char*>(m.WParam)) SetUrl(url);
        return;
    }
    if (m.LParam != 1 && m.LParam != 2) return;
    TShareMem& block = GetPortico().gCvShareMem;
    if (!block.OpenMap()) return;
    const std::size_t size = TShareMem::GetMapSize();
    if (m.LParam == 1) {
        const std::u16string url16 = ReadBlockText16(block.pData(), size, 0);
        const std::string url = platform::Utf16ToUtf8(url16);
        WriteLogLine("WMOpenUrl = " + url);
        // Signalled as soon as the text is copied, so the sender is released whether or not the
        // length check below succeeds.
        block.SetSyEvent();
        // Compared in UTF-16 units, before conversion: "页" is one unit but three bytes in UTF-8. A
        // text that was cut or replaced in the block is not opened.
        if (url16.size() == static_cast<std::size_t>(m.WParam)) {
            SetUrl(url);
            ApplyBrowserStyle(GetPortico().ControlParams.gsFrameCode);
            return;
        }
        WriteLogLine("WMOpenUrl ERROR= " + std::to_string(url16.size()) + "<>" + std::to_string(m.WParam));
        m.Result = 200;
        return;
    }
    std::int32_t webId = 0;
    // Bytes 0 to 3 hold the handle of the target view, and the script starts at byte 4.
    std::memcpy(&webId, block.pData(), sizeof webId);
    const std::u16string script16 = ReadBlockText16(block.pData(), size, 4);
    block.SetSyEvent();
    if (script16.size() == static_cast<std::size_t>(m.WParam)) {
        ExecuteScript(static_cast<HWND>(webId), platform::Utf16ToUtf8(script16));
        return;
    }
    WriteLogLine("WMOpenUrl sScript ERROR= " + std::to_string(script16.size()) + "<>" + std::to_string(m.WParam));
    m.Result = 200;
}

bool TMainForm::RegisterParentProc(TProcInfo& aProcInfo) {
    TMainForm* hub = Hub(*this);
    {
        std::lock_guard<std::recursive_mutex> guard(*hub->csObj);
        if (!hub->lstProcList) hub->lstProcList = std::make_unique<std::vector<TProcInfo>>();
        // Stored before the fields are overwritten below, or the list would hold this process
        // instead of the caller. The list itself is made on first use, under the hub's lock.
        hub->lstProcList->push_back(aProcInfo);
    }
    aProcInfo.ProcId = static_cast<std::uint32_t>(::getpid());
    aProcInfo.ProcHd = hub->Handle();
    return true;
}

// True means that a view of this process confirmed the script with 100. The fallback hands the
// script to this window's own view and still returns false, so false does not prove that nothing
// ran.
bool TMainForm::ExecuteScript(HWND WebID, const std::string& sScript) {
    WriteLogLine("Fscript=" + sScript);
    if (sScript.empty()) return false;
    // Only a view of this process: the script text is a pointer into this process.
    if (IsOwnView(WebID) && platform::SendMessage(WebID, WM_EXECUTE_SCRIPT, reinterpret_cast<WPARAM>(sScript.c_str()), 1) == 100)
        return true;
    // Reached when the handle is not one of our views or the view did not confirm; the script then
    // goes to the view in this window, if there is one.
    TMyBrowser* view = ExistingView(*this);
    if (!view) {
        WriteLogLine("x1 ERROR cefWeb = nil");
        return false;
    }
    view->ExcuteScript(sScript);
    return false;
}

// Compiles and then executes the script with this window as its host. On failure message holds the
// host's text, and on success it is empty. The log gets the script's length, not its text.
bool TMainForm::RunScript(const std::string& sScript, std::string& message) {
    TPSScriptMgnt host(this);
    host.SetScriptText(sScript);
    message.clear();
    if (!host.Compile()) {
        message = host.sMessage();
        WriteLogLine("RunScript 编译脚本异常：" + message + " -> script length=" + std::to_string(sScript.size()));
        return false;
    }
    if (!host.Execute()) {
        message = host.sMessage();
        WriteLogLine("RunScript 执行脚本异常：" + message + " -> script length=" + std::to_string(sScript.size()));
        return false;
    }
    return true;
}

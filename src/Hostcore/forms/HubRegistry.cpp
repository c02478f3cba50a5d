// The hub's registry of live browser windows, the end-of-process rule, and the caller-folder
// answers for engine browsers.
#include "Hostcore/forms/HubRegistry.h"

#include <map>

#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/forms/HubWindow.h"
#include "Hostcore/forms/MainForm.h"
#include "Hostcore/forms/ProcessEnd.h"
#include "Hostcore/portico/Portico.h"

namespace {

// Browser id -> window, kept under the hub's csObj.
std::map<std::int32_t, TMainForm*>& BrowserWindows() {
    static std::map<std::int32_t, TMainForm*> map;
    return map;
}

// The address serves as a plain number, so a window can be looked up without being touched.
std::int64_t KeyOf(const TMainForm* form) { return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(form)); }

}  // namespace

// Runs on the hub, whose csObj guards both the list and the browser map. With two live windows the
// first to go leaves a count of 1, the second 0, and only then may the process end.
void TMainForm::OnSubFormLive(bool isCreate, TMainForm* CurAddr) {
    {
        std::lock_guard<std::recursive_mutex> guard(*csObj);
        if (!lstForms) lstForms = std::make_unique<TOrderList>();
        if (isCreate) {
            ++iSubFormCnt;
            lstForms->Insert(KeyOf(CurAddr), nullptr);
        } else {
            --iSubFormCnt;
            lstForms->Delete(KeyOf(CurAddr));
            // A window can stand under several browser ids, and all of them go with it. The loop
            // continues from what erase answers, since the erased iterator is no longer valid.
            for (auto it = BrowserWindows().begin(); it != BrowserWindows().end();)
                it = it->second == CurAddr ? BrowserWindows().erase(it) : std::next(it);
        }
    }
    // Decided after the guard above is released. A pre-run or an existing lstProcList keeps the
    // process going even at a count of zero.
    if (!GetPortico().ControlParams.bIsPreRun && iSubFormCnt <= 0 && !lstProcList) EndProcessNow();
}

// Compares addresses and never reads the form, so a pointer to a freed window may be passed.
// Before the first OnSubFormLive there is no list and the answer is false.
bool TMainForm::IsLiveForm(TMainForm* form) {
    std::lock_guard<std::recursive_mutex> guard(*csObj);
    TOrderList::Node* node = nullptr;
    return lstForms && lstForms->Search(KeyOf(form), node);
}

bool TMainForm::findWebBrow(std::int32_t browserId) {
    for (ui::TControl* c : pnl_Container->Controls())
        if (auto* view = dynamic_cast<TMyBrowser*>(c)) {
            auto b = view->EngineBrowser();
            if (b && b->GetIdentifier() == browserId) return true;
        }
    return false;
}

void RecordBrowserWindow(std::int32_t browserId, TMainForm* form) {
    TMainForm* hub = HubWindow();
    if (!hub) return;
    std::lock_guard<std::recursive_mutex> guard(*hub->csObj);
    if (form) BrowserWindows()[browserId] = form;
    else BrowserWindows().erase(browserId);
}

void GetBrowserCallerPath(std::int32_t browserId, std::string& folder) {
    folder.clear();
    TMainForm* hub = HubWindow();
    if (!hub) return;
    std::lock_guard<std::recursive_mutex> guard(*hub->csObj);
    auto it = BrowserWindows().find(browserId);
    // The lock spans both this check and the copy, so OnSubFormLive cannot take the window off the
    // list in between. It must be recursive, as IsLiveForm takes it again.
    if (it == BrowserWindows().end() || !hub->IsLiveForm(it->second)) return;
    folder = it->second->sCallerExePath;
}

void SetCallerExePath(TMainForm& form, const std::string& folder) {
    TMainForm* hub = HubWindow();
    // Without a hub there is no lock to take, and GetBrowserCallerPath then answers "" without
    // reading the field.
    if (!hub) {
        form.sCallerExePath = folder;
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(*hub->csObj);
    form.sCallerExePath = folder;
}

std::uint32_t BrowserWindowHandle(std::int32_t browserId) {
    TMainForm* hub = HubWindow();
    if (!hub) return 0;
    std::lock_guard<std::recursive_mutex> guard(*hub->csObj);
    auto it = BrowserWindows().find(browserId);
    if (it == BrowserWindows().end() || !hub->IsLiveForm(it->second)) return 0;
    return it->second->HandleIfAllocated();
}

// A view's context menu: the manifest's entries ("caption=command id", "分隔线" a separator line)
// in place of the engine's own; 1001 reloads, 1002 prints, any other command goes to the host as
// event 12 "OnPopupMenuClick" with the command id as its call number.
#include "Hostcore/browser/AppContextFactory.h"
#include "Hostcore/browser/BrowserMessages.h"
#include "Hostcore/browser/HostEvents.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/portico/Portico.h"
#include "platform/CodePage.h"
#include "platform/Messages.h"
#include "shared/TextValues.h"

namespace {
// These two ids are handled by the view itself, so a manifest entry that carries one of them never
// reaches the host as event 12.
constexpr int kReloadCommand = 1001;
constexpr int kPrintCommand = 1002;
}  // namespace

void TMyBrowser::cefBrowserBeforeContextMenu(engine::CefRefPtr<engine::ICefBrowser>, engine::CefRefPtr<engine::ICefFrame>,
                                             engine::CefRefPtr<engine::ICefContextMenuParams>,
                                             engine::CefRefPtr<engine::ICefMenuModel> model) {
    if (!model) return;
    // Cleared before the entries are read, so an empty manifest list leaves no menu at all, not
    // the engine's own.
    model->Clear();
    for (const std::string& entry : GetPortico().ControlParams.lstPopupMenus) {
        const std::size_t eq = entry.find('=');
        // Without "=" the position is npos and the whole entry becomes the caption. "Help=2001"
        // gives the caption "Help" and the command 2001.
        const std::string caption = entry.substr(0, eq);
        if (caption == "分隔线") {
            model->AddSeparator();
            continue;
        }
        const std::string_view id = eq == std::string::npos ? std::string_view() : std::string_view(entry).substr(eq + 1);
        // A missing or unreadable id becomes command 0, so the entry still shows, and choosing it
        // sends the host call number 0.
        model->AddItem(TextToInt32(platform::TrimChars(id)).value_or(0), caption);
    }
}

bool TMyBrowser::cefBrowserContextMenuCommand(engine::CefRefPtr<engine::ICefBrowser> browser,
                                              engine::CefRefPtr<engine::ICefFrame>,
                                              engine::CefRefPtr<engine::ICefContextMenuParams>, int commandId) {
    if (commandId == kReloadCommand) {
        // Posted to the view's window instead of being run here, so this callback does not wait
        // for the reload.
        platform::PostMessage(Handle(), WM_LOAD_URL, 201, 201);
    } else if (commandId == kPrintCommand) {
        // Without a browser or its host nothing is printed, yet the command still counts as
        // handled.
        if (auto host = browser ? browser->GetHost() : engine::CefRefPtr<engine::ICefBrowserHost>()) host->Print();
    } else {
        TIntfPtr<TAppcontext> context = NewAppContext(*this);
        std::string reply;
        // The result and the reply are not looked at; the host is only told of the click.
        SendEvent(*this, 12, "OnPopupMenuClick", reply, *context, commandId);
    }
    // True tells the engine that the command is dealt with, so it adds no default action of its
    // own.
    return true;
}

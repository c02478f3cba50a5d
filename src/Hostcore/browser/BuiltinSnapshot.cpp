// ScreenSnapshot: the screen, or the page's root window, as a JPEG file in the temporary folder.
#include <algorithm>

#include "Hostcore/browser/BuiltinArguments.h"
#include "Hostcore/browser/BuiltinFunctions.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/browser/PageCallDispatch.h"
#include "Hostcore/forms/MainForm.h"
#include "Hostcore/u_public.h"
#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/ui/Application.h"
#include "shared/LogWriter.h"

using engine::ICefProcessMessage;

namespace {

bool EndsWithText(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && platform::SameTextAscii(std::string_view(text).substr(text.size() - suffix.size()), suffix);
}

// A page names only a JPEG file inside the temporary folder; no name gives a new one there.
std::string SnapshotPath(const std::string& name) {
    if (name.empty()) return MakeTempFileName(".jpg");
    if (!EndsWithText(name, ".jpg") && !EndsWithText(name, ".jpeg"))
        throw ECorvane("snapshot file \"" + name + "\" is no .jpg or .jpeg file");
    return ConfineToTempDir(name);
}

}  // namespace

void PageScreenSnapshot(TMyBrowser& view, const ICefProcessMessage& message) {
    std::string reply;
    try {
        TPageArguments args(message);
        std::string name;
        bool windowOnly = false;
        int quality = 85;
        if (args.Count() >= 2) {
            name = args.Text(1);
            windowOnly = args.Bool(2);
        }
        if (args.Count() >= 3) quality = args.Int(3) & 0xFF;
        // The encoder's own range: 0 is its lowest quality, above 100 its highest.
        quality = std::clamp(quality, 1, 100);
        const std::string path = SnapshotPath(name);
        if (windowOnly) {
            TMainForm* root = view.GetRootForm();
            if (!root) throw ECorvane("no window to capture");
            SaveScreenRectAsJpeg(root->Left(), root->Top(), root->Left() + root->Width(), root->Top() + root->Height(),
                                 quality, path);
        } else {
            SaveScreenRectAsJpeg(0, 0, ui::Screen().Width(), ui::Screen().Height(), quality, path);
        }
        reply = path;
    } catch (const std::exception& e) {
        WriteLogLine(std::string("ScreenSnapshot 异常：") + e.what());
    }
    ReturnSyncResult(view, message, reply);
}

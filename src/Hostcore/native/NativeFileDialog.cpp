/*
 * Builds the dialog options on the calling thread, then queues a closure that shows the dialog on
 * the main thread and hands the result to the plug-in's callback. The closure owns a copy of the
 * options and the references to callback and plug-in, so nothing in it depends on the caller's
 * stack. A dialog that throws is treated like a cancelled one: the callback still runs, with an
 * empty text.
 */
#include "Hostcore/native/NativeFileDialog.h"

#include "Hostcore/native/NativePluginLibrary.h"
#include "platform/CodePage.h"
#include "platform/MainThread.h"
#include "platform/ui/FileDialogs.h"

namespace {

// What TMyRunFileDialogCallback does when the dialog is dismissed.
void Dismissed(IWebRunFileDialogCallback& callback, const std::vector<std::string>& paths) {
    std::string joined;
    for (const std::string& p : paths) {
        // No separator before the first path: "/a/x" and "/a/y" give "/a/x;/a/y", and a single
        // path stays as it is.
        if (!joined.empty()) joined += ';';
        joined += p;
    }
    callback.OnFileDialogDismissed(platform::Utf8ToUtf16(joined));
}

}  // namespace

void RunNativeFileDialog(TNativeDialogMode mode, const std::string& title, const std::string& defaultFileName,
                         const std::vector<std::string>& acceptTypes, std::uint32_t owner,
                         TIntfPtr<IWebRunFileDialogCallback> callback, std::shared_ptr<TNativePlugin> plugin) {
    ui::TFileDialogOptions options;
    options.Mode = mode == TNativeDialogMode::Open           ? ui::TFileDialogMode::fdOpen
                   : mode == TNativeDialogMode::OpenMultiple ? ui::TFileDialogMode::fdOpenMultiple
                                                             : ui::TFileDialogMode::fdSave;
    options.Title = title;
    options.DefaultName = defaultFileName;
    options.Filters = acceptTypes;
    options.Owner = owner;
    platform::QueueOnMainThread([options, callback = std::move(callback), plugin = std::move(plugin)]() mutable {
        std::vector<std::string> paths;
        try {
            paths = ui::RunFileDialog(options);
        } catch (...) {
            paths.clear();
        }
        // An error from the callback ends here, so that the two releases below still happen in
        // their order.
        try {
            Dismissed(*callback, paths);
        } catch (...) {
        }
        callback.reset();  // its code lives in the plug-in: released before the plug-in is
        plugin.reset();
    });
}

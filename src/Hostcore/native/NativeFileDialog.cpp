#include "Hostcore/native/NativeFileDialog.h"

#include "Hostcore/native/NativePluginLibrary.h"
#include "platform/CodePage.h"
#include "platform/MainThread.h"
#if __has_include("platform/ui/FileDialogs.h")
#include "platform/ui/FileDialogs.h"
#define NATIVE_HAS_FILE_DIALOGS 1
#endif

namespace {

// What TMyRunFileDialogCallback does when the dialog is dismissed.
void Dismissed(IWebRunFileDialogCallback& callback, const std::vector<std::string>& paths) {
    std::string joined;
    for (const std::string& p : paths) {
        if (!joined.empty()) joined += ';';
        joined += p;
    }
    callback.OnFileDialogDismissed(platform::Utf8ToUtf16(joined));
}

}  // namespace

void RunNativeFileDialog(TNativeDialogMode mode, const std::string& title, const std::string& defaultFileName,
                         const std::vector<std::string>& acceptTypes, std::uint32_t owner,
                         TIntfPtr<IWebRunFileDialogCallback> callback, std::shared_ptr<TNativePlugin> plugin) {
#ifndef NATIVE_HAS_FILE_DIALOGS
    // Without the ui layer's dialogs every dialog is cancelled.
    platform::QueueOnMainThread([callback = std::move(callback), plugin = std::move(plugin)]() mutable {
        try { Dismissed(*callback, {}); } catch (...) {}
        callback.reset();
        plugin.reset();
    });
    (void)mode; (void)title; (void)defaultFileName; (void)acceptTypes; (void)owner;
#else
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
        try {
            Dismissed(*callback, paths);
        } catch (...) {
        }
        callback.reset();  // its code lives in the plug-in: released before the plug-in is
        plugin.reset();
    });
#endif
}

/*
 * Turns a browser file-dialog request into the ui layer's options, runs that dialog and returns
 * its answer as a list of strings.
 */
#include "engine/UiFileDialog.h"

#include "platform/ui/FileDialogs.h"

namespace engine {

std::vector<std::string> RunUiFileDialog(TCefFileDialogMode mode, const std::string& title,
                                         const std::string& defaultFileName, const std::vector<std::string>& acceptTypes) {
    ui::TFileDialogOptions options;
    // Modes other than multiple-open and save become a single open.
    options.Mode = mode == FILE_DIALOG_OPEN_MULTIPLE ? ui::TFileDialogMode::fdOpenMultiple
                   : mode == FILE_DIALOG_SAVE        ? ui::TFileDialogMode::fdSave
                                                     : ui::TFileDialogMode::fdOpen;
    options.Title = title;
    options.DefaultName = defaultFileName;
    options.Filters = acceptTypes;
    try {
        return ui::RunFileDialog(options);
    } catch (...) {
        // A dialog that throws looks to the caller like an empty answer.
        return {};
    }
}

}  // namespace engine

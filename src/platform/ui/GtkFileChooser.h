#pragma once
// The GTK file chooser behind the file dialogs (internal to the presenter).
#include <string>
#include <vector>

#include "platform/ui/FileDialogs.h"

namespace ui::gtkui {

// Runs a modal chooser for the options (transient for the owner's window when it has one).
std::vector<std::string> RunFileChooser(const TFileDialogOptions& options);

}  // namespace ui::gtkui

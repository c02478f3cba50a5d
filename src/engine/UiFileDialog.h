#pragma once
// The engine's file dialogs answered by the ui layer's: what the module's browser hosts run.
#include <string>
#include <vector>
#include "engine/CefBrowser.h"

namespace engine {

std::vector<std::string> RunUiFileDialog(TCefFileDialogMode mode, const std::string& title,
                                         const std::string& defaultFileName, const std::vector<std::string>& acceptTypes);

}  // namespace engine

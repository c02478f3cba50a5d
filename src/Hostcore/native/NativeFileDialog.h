#pragma once
// The file dialogs a plug-in opens: shown on the main thread, the chosen paths handed to the
// plug-in's callback joined with ";" (empty when cancelled).
#include <memory>
#include <string>
#include <vector>

#include "shared/native/WebNativeIntf.h"

class TNativePlugin;

enum class TNativeDialogMode { Open = 0, OpenMultiple = 1, Save = 2 };

// Returns at once. The callback and the plug-in (which holds the callback's code) are kept
// until the callback has run, so that the library is not unloaded under it.
void RunNativeFileDialog(TNativeDialogMode mode, const std::string& title, const std::string& defaultFileName,
                         const std::vector<std::string>& acceptTypes, std::uint32_t owner,
                         TIntfPtr<IWebRunFileDialogCallback> callback, std::shared_ptr<TNativePlugin> plugin);

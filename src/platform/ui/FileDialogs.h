#pragma once
// Open and save dialogs: one or several files, a folder, or a file name to save to, with a
// title, a proposed name and filters. With a display they are GTK choosers; an injected answer
// (tests, headless) replaces the chooser, and headless without one the dialog is cancelled.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/UiTypes.h"

namespace ui {

enum class TFileDialogMode { fdOpen, fdOpenMultiple, fdOpenFolder, fdSave };

struct TFileDialogOptions {
    TFileDialogMode Mode = TFileDialogMode::fdOpen;
    std::string Title;
    std::string DefaultName;            // proposed file name (or path)
    std::vector<std::string> Filters;   // each "description|*.a;*.b" (the VCL filter pairs), or a MIME type / ".ext"
    HWND Owner = 0;
    // Saving over an existing file asks first; off for callers that ask themselves.
    bool OverwritePrompt = true;
};

// The chosen paths (several only for fdOpenMultiple); empty when cancelled. An injected answer
// is handed back as it is, without its empty entries.
std::vector<std::string> RunFileDialog(const TFileDialogOptions& options);

// When set (tests, headless), the answer comes from here instead of a chooser; headless without
// an answer set, the dialog is cancelled.
using TFileDialogAnswer = std::function<std::vector<std::string>(const TFileDialogOptions&)>;
void SetFileDialogAnswer(TFileDialogAnswer answer);

// One filter of a chooser: its shown name and what it lets through (glob patterns such as
// "*.txt", or MIME types).
struct TFileFilter {
    std::string Name;
    std::vector<std::string> Patterns;
    std::vector<std::string> MimeTypes;
    bool operator==(const TFileFilter&) const = default;
};

// The filters of the options in order. An entry may hold several VCL pairs
// ("Text|*.txt|All|*.*"); a pair without patterns, or an entry that is neither a pair, a MIME
// type nor an extension, is left out.
std::vector<TFileFilter> ParseFileFilters(const std::vector<std::string>& filters);

}  // namespace ui

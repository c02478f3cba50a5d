#pragma once
// Message boxes: the ui layer shows them as dialogs; headless and in tests a sink answers them.
// Lower layers call ShowMessageBox without knowing which.
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Button sets, icons and answers keep the classic numbers so callers can pass them through.
enum : std::uint32_t {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    std::uint32_t flags = MB_OK;
};

using MessageBoxSink = std::function<int(const MessageBoxRequest&)>;

// Installs the sink (the ui layer's dialog, or a test's answerer); empty restores the default,
// which writes the text to stderr and answers the first button (IDOK, or IDYES for yes/no sets).
void SetMessageBoxSink(MessageBoxSink sink);
int ShowMessageBox(const std::string& text, const std::string& caption, std::uint32_t flags = MB_OK);

}  // namespace platform

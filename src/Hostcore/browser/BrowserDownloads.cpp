// A view's downloads. The text download (WM_SAVE_TEXT_URL): one GET of the page's text file,
// the save dialog, the question before a file is replaced, and the bytes as received. The
// engine's downloads: saved beside the framework under their bare name, with the save dialog,
// and their progress in the bar along the bottom of the view.
#include "Hostcore/browser/BrowserDownloads.h"

#include <atomic>
#include <exception>

#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "Hostcore/u_public.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/FileNames.h"
#include "platform/MessageBox.h"
#include "platform/ui/FileDialogs.h"
#include "public/base/Http/HttpClient.h"
#include "shared/LogWriter.h"
#include "shared/UrlForLog.h"

namespace {

std::atomic<std::uint32_t> gTextDownloadTimeoutMs{30000};
constexpr std::uint32_t kTopMost = 0x40000;  // MB_TOPMOST
constexpr std::size_t kMaxProposedChars = 1000;

// At most `count` UTF-8 characters of the text.
std::string FirstChars(const std::string& text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t chars = 0; i < text.size(); ++i) {
        const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts && chars++ == count) break;
    }
    return text.substr(0, i);
}

// The chosen name gets the dialog's default extension when it has none.
std::string WithDefaultExt(const std::string& path) {
    const std::string name = platform::ExtractFileName(path);
    return name.find('.') == std::string::npos ? path + ".txt" : path;
}

// The whole answer of the server, or an error text.
bool FetchText(const std::string& url, std::string& bytes, std::string& error) {
    TIntfPtr<IHttpClient> client(new THttpClient());
    client->SetTimeOut(gTextDownloadTimeoutMs);
    TIntfPtr<TBytesStream> body(new TBytesStream());
    if (!client->Get(platform::Utf8ToUtf16(url), nullptr, nullptr, body.get())) {
        error = platform::Utf16ToUtf8(client->LastError());
        return false;
    }
    bytes = body->Bytes();
    return true;
}

}  // namespace

std::string DownloadBaseName(std::string_view suggested) {
    suggested = suggested.substr(0, suggested.find('\0'));
    const std::size_t sep = suggested.find_last_of("/\\");
    if (sep != std::string_view::npos) suggested.remove_prefix(sep + 1);
    if (suggested == "." || suggested == "..") return {};
    return std::string(suggested);
}

void SetTextDownloadTimeoutMs(std::uint32_t ms) { gTextDownloadTimeoutMs = ms; }

void TMyBrowser::WMSaveTextUrl() {
    const std::string url = FcurTxtUrl;
    std::string bytes, error;
    if (!FetchText(url, bytes, error)) {
        // Reported to the user and the log; nothing is saved.
        ShowErrorBox("下载文件失败：" + UrlForLog(url) + " " + error);
        return;
    }
    ui::TFileDialogOptions dialog;
    dialog.Mode = ui::TFileDialogMode::fdSave;
    dialog.DefaultName = FirstChars(DownloadBaseName(url.substr(url.rfind('/') + 1)), kMaxProposedChars);
    dialog.Filters = {"文本文件|*.txt|全部文件|*.*"};
    dialog.Owner = GetRootHandle();
    dialog.OverwritePrompt = false;  // asked below
    const std::vector<std::string> chosen = ui::RunFileDialog(dialog);
    if (chosen.empty()) return;
    const std::string path = WithDefaultExt(chosen.front());
    if (platform::FileExists(path) &&
        platform::ShowMessageBox("您要保存的文件已经存在，是否复盖？", "提示",
                                 platform::MB_OKCANCEL | platform::MB_ICONWARNING | kTopMost) == platform::IDCANCEL)
        return;
    try {
        platform::WriteFileAtomic(path, bytes);
    } catch (const std::exception& e) {
        ShowErrorBox("保存文件失败：" + path + " " + e.what());
    }
}

void TMyBrowser::cefBrowserBeforeDownload(engine::CefRefPtr<engine::ICefBrowser>, engine::CefRefPtr<engine::ICefDownloadItem>,
                                          const std::string& suggestedName,
                                          engine::CefRefPtr<engine::ICefBeforeDownloadCallback> callback) {
    if (callback) callback->Cont(HostcoreFolder() + DownloadBaseName(suggestedName), true);
}

void TMyBrowser::cefBrowserDownloadUpdated(engine::CefRefPtr<engine::ICefBrowser>,
                                           engine::CefRefPtr<engine::ICefDownloadItem> item) {
    if (!item) return;
    const int percent = item->GetPercentComplete();
    if (item->IsInProgress() && percent < 100) {
        gauProgress->SetProgress(percent);
        pnlProgress->Show();
    } else {
        pnlProgress->Hide();
    }
}

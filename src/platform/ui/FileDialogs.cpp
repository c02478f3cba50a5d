/*
 * Turns filter texts into chooser filters and runs a file dialog through the injected answer or,
 * without one, the presenter.
 */
#include "platform/ui/FileDialogs.h"

#include <mutex>

#include "platform/CodePage.h"
#include "platform/ui/Presenter.h"

namespace ui {

namespace {

std::mutex gAnswerLock;
TFileDialogAnswer gAnswer;

std::string Trim(const std::string& s) { return std::string(platform::TrimChars(s)); }

// Keeps empty parts, so names and patterns stay paired by position: "|*.txt" gives "" and "*.txt".
// Even an empty text yields one part.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (true) {
        auto at = s.find(sep, from);
        out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return out;
        from = at + 1;
    }
}

std::vector<std::string> PatternsOf(const std::string& list) {
    std::vector<std::string> out;
    for (const auto& p : Split(list, ';'))
        if (auto t = Trim(p); !t.empty()) out.push_back(t);
    return out;
}

void AddPair(std::vector<TFileFilter>& out, const std::string& name, const std::string& patterns) {
    TFileFilter f;
    f.Patterns = PatternsOf(patterns);
    if (f.Patterns.empty()) return;
    // A blank name is replaced by the pattern text, so "|*.a;*.b" is shown as "*.a;*.b".
    f.Name = Trim(name).empty() ? Trim(patterns) : Trim(name);
    out.push_back(std::move(f));
}

}  // namespace

std::vector<TFileFilter> ParseFileFilters(const std::vector<std::string>& filters) {
    std::vector<TFileFilter> out;
    for (const auto& entry : filters) {
        if (entry.find('|') != std::string::npos) {
            auto parts = Split(entry, '|');
            // Steps by two, so "Text|*.txt|All|*.*" gives two filters; a last part without a
            // partner is dropped.
            for (std::size_t i = 0; i + 1 < parts.size(); i += 2) AddPair(out, parts[i], parts[i + 1]);
            continue;
        }
        std::string e = Trim(entry);
        // The order of the tests matters, as the first match wins. ".txt" becomes the pattern
        // "*.txt" under the name ".txt", while a lone "." matches nothing.
        if (e.size() > 1 && e[0] == '.') {
            out.push_back({e, {"*" + e}, {}});
        } else if (e.find('*') != std::string::npos) {
            // A bare pattern list serves as its own name.
            AddPair(out, e, e);
        } else if (auto slash = e.find('/'); slash != std::string::npos && slash > 0 && slash + 1 < e.size()) {
            out.push_back({e, {}, {e}});
        }
    }
    return out;
}

void SetFileDialogAnswer(TFileDialogAnswer answer) {
    std::lock_guard<std::mutex> g(gAnswerLock);
    gAnswer = std::move(answer);
}

std::vector<std::string> RunFileDialog(const TFileDialogOptions& options) {
    TFileDialogAnswer answer;
    {
        std::lock_guard<std::mutex> g(gAnswerLock);
        // Copied so that the call runs without the lock; an answer that calls SetFileDialogAnswer
        // would otherwise block on it.
        answer = gAnswer;
    }
    std::vector<std::string> chosen;
    if (answer) chosen = answer(options);
    else if (TPresenter* p = GetPresenter()) chosen = p->FileDialog(options);
    // Applies to the presenter's paths too, so a result of only empty paths counts as cancelled.
    std::erase_if(chosen, [](const std::string& path) { return path.empty(); });
    return chosen;
}

}  // namespace ui

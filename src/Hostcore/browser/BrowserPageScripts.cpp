// The page's script resources (".pas") run in the view's script host: the include text and the
// main script's compile and run at load end.
#include <sstream>

#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/portico/Portico.h"
#include "Hostcore/script/uPSScriptMain.h"
#include "Hostcore/u_public.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "shared/LogWriter.h"
#include "shared/UrlForLog.h"

namespace {

// Matches anywhere in the name and in either case, so "MyMainScript.pas" counts as well.
bool IsMainScript(const TPageScriptRecord& r) {
    return platform::LowerAscii(r.sFileName).find("mainscript.pas") != std::string::npos;
}

// A record the view may run: complete, with content, and from a trusted origin.
bool Usable(const TPageScriptRecord& r, std::string& content) {
    // bFinished is read before the content, because the loading side appends first and sets the
    // flag last.
    if (!r.bFinished.load() || !r.bTrustedOrigin) return false;
    content = r.Stream();
    return !content.empty();
}

void ReportUnusable(const std::string& prefix, const TPageScriptRecord& r) {
    const std::string text = prefix + UrlForLog(r.sUrl);
    WriteLogLine(text);
    if (GetPortico().ControlParams.Browser.EnableDebugLog) ShowErrorBox(text);
}

}  // namespace

std::string TMyBrowser::GetIncludeScript(bool bWithMain) {
    std::string out;
    std::lock_guard<std::mutex> guard(FResLock);
    for (const PPageScriptRecord& r : FlstResDatas) {
        std::string content;
        if (Usable(*r, content)) {
            // The line break keeps the last line of one script apart from the first line of the
            // next.
            if (!IsMainScript(*r) || bWithMain) out += content + "\r\n";
        } else {
            ReportUnusable("GetIncludeScript无法加载：", *r);
        }
    }
    return out;
}

// Gathers the usable records in request order into the host, then compiles and runs them if
// bWithMain is set; without it the host only receives the include texts.
void TMyBrowser::BeginInitPsScript(TPSScriptMgnt& host, bool bWithMain) {
    try {
        const std::int64_t start = platform::GetClock().TickMs();
        std::int64_t compiled = start;
        std::string scriptText;
        {
            // Held only while gathering: a compile or run that leads back to GetIncludeScript
            // needs this same non-recursive lock.
            std::lock_guard<std::mutex> guard(FResLock);
            // Empties the host first, or the new scripts would be appended to those of the
            // previous page.
            host.SetScriptText("");
            host.SetScript({});
            for (const PPageScriptRecord& r : FlstResDatas) {
                std::string content;
                if (!Usable(*r, content)) {
                    ReportUnusable("无法加载：", *r);
                    continue;
                }
                if (IsMainScript(*r) && !bWithMain) continue;
                std::istringstream stream(content);
                host.AppendScript(stream);
                scriptText += content;
            }
        }
        // With no usable text the host stays empty and is not run.
        if (bWithMain && !scriptText.empty()) {
            bool ok = host.Compile();
            compiled = platform::GetClock().TickMs();
            if (ok) ok = host.Execute();
            if (ok) {
                WriteLogLine("程序运行OK：\r\n" + scriptText);
            } else {
                WriteLogLine("程序运行异常：" + host.sMessage() + "\r\n" + scriptText);
                if (GetPortico().ControlParams.Browser.EnableDebugLog) ShowErrorBox("程序运行异常：" + host.sMessage());
            }
        }
        const std::int64_t end = platform::GetClock().TickMs();
        // Without a compile, compiled still equals start and the compile time is 0; start 1000,
        // compiled 1040 and end 1100 log 100 and 40.
        WriteLogLine("脚本耗时：" + std::to_string(end - start) + " 编译耗时：" + std::to_string(compiled - start) +
                     " 脚本大小：" + std::to_string(scriptText.size()));
    } catch (const std::exception& e) {
        WriteLogLine(std::string("BeginInitPsScript异常：") + e.what());
    }
}

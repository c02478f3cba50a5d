#pragma once
// A browser window whose view shows a page in a stand-in engine browser, a host callback that
// records the view's events, the Hostcore folder one level inside the test's folder (so that
// the user configuration lands in the test's folder), and programs that record their start.
#include <cstdlib>
#include <map>
#include <optional>

#include "Hostcore/browser/BeforeBrowse.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/contexts/AppContext.h"
#include "Hostcore/contexts/ControlParamsInf.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "engine/CefRequest.h"
#include "fixtures/arg_recorder/ArgRecord.h"
#include "platform/FileNames.h"
#include "platform/Modules.h"
#include "unit/hostwindows/WindowsFixture.h"

// Records each event with its control parameters; sets `answer` into them before returning.
struct TRecordingHost {
    struct TEvent {
        int type;
        std::string name;
        std::map<std::string, std::string> params;
    };
    std::vector<TEvent> events;
    std::map<std::string, std::string> answer;
    std::string replyText;

    static void OnEvent(void* self, void*, void*, std::int32_t type, const char* name, IAppContext* context) {
        auto* host = static_cast<TRecordingHost*>(self);
        TIntfPtr<IControlParamsInf> params = TIntfPtr<IControlParamsInf>::Adopt(context->ControlParams());
        TEvent e{type, name, {}};
        for (std::int32_t i = 0; i < params->GetKeyCount(); ++i) {
            const std::string key = params->GetKey(i);
            e.params[key] = params->GetParamValue(key.c_str());
        }
        host->events.push_back(e);
        for (const auto& [k, v] : host->answer) params->SetParamValue(k.c_str(), v.c_str());
        TIntfPtr<IJsCallerInf> caller = TIntfPtr<IJsCallerInf>::Adopt(context->JsCaller());
        caller->SetRetData(host->replyText.c_str());
    }
};

class PseudoUrlTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        platform::ForceDirectories(dir / "core");
        SetHostcoreFolderForTests(dir / "core");
        ::setenv("PATH", (dir / "bin" + ":" + savedPath).c_str(), 1);
        platform::ForceDirectories(dir / "bin");
    }
    void TearDown() override {
        delete window;
        ::setenv("PATH", savedPath.c_str(), 1);
        ::unsetenv("ARG_RECORDER_FILE");
        WindowsTest::TearDown();
    }

    // A window of its own (run mode `mode`) whose view shows `url` in the stand-in browser.
    TMyBrowser* OpenView(const std::string& url, TWebRunMode mode = TWebRunMode::RMAsAppForm) {
        TMyBrowser* view = OpenEngineView(window, fake, 7, url, mode);
        fake->calls.clear();
        view->OnWebEventEx = TProcWebBrowserEventEx{&TRecordingHost::OnEvent, &host};
        return view;
    }

    // The view's navigation check, as the engine asks it for the main frame (or `frame`).
    bool Navigate(TMyBrowser& view, const std::string& url, engine::CefRefPtr<engine::ICefFrame> frame = nullptr,
                  bool redirect = false) {
        auto request = engine::CefRequestCreate();
        request->SetUrl(url);
        return cefBrowserBeforeBrowse(view, fake, frame ? frame : fake->GetMainFrame(), request, redirect);
    }

    // A stand-in program (`name` in the test's PATH, or at the returned path) that records its
    // start into `record` ("" = the next fresh file).
    std::string Recorder(const std::string& name = "arg_recorder") {
        const std::string path = dir / ("bin/" + name);
        if (!platform::FileExists(path))
            std::filesystem::copy_file(platform::ProgramFolder() + "fixtures/arg_recorder/arg_recorder", path);
        return path;
    }
    std::string NextRecord() {
        const std::string file = dir / ("record" + std::to_string(++records));
        ::setenv("ARG_RECORDER_FILE", file.c_str(), 1);
        return file;
    }
    // The start recorded in `file`, waiting for it up to `ms`.
    std::optional<ArgRecord> Started(const std::string& file, int ms = 5000) {
        std::optional<ArgRecord> r;
        windows_test::PumpUntil([&] { return (r = ReadArgRecord(file)).has_value(); }, ms);
        return r;
    }

    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    TfrmSubBrowser* window = nullptr;
    engine::CefRefPtr<TFakeBrowser> fake;
    TRecordingHost host;
    int records = 0;
};

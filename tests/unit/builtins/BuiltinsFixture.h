#pragma once
// A trusted page in a headless browser window, seen through a fake engine browser: page calls go
// through the dispatcher as the render side sends them, host events reach a recording callback,
// synchronous replies are read from the call's reply block.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Hostcore/ShareMem.h"
#include "Hostcore/SharedCallData.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/browser/PageCallDispatch.h"
#include "Hostcore/contexts/AppContext.h"
#include "engine/CefValues.h"
#include "platform/Process.h"
#include "unit/hostwindows/FakeEngineBrowser.h"
#include "unit/hostwindows/WindowsFixture.h"

// A page argument: null, Boolean, integer, double or text.
using TArg = std::variant<std::monostate, bool, int, double, std::string>;

struct TSeenHostEvent {
    int type;
    std::string name;
    std::string url;
    std::string target;
};

class BuiltinsTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        GetPortico().ControlParams.gIsUseCef = true;
        TOpenNewFormSet s = ShownSet(TWebRunMode::RMAsAppForm);
        s.bUseIE = 0;
        window = Open(s);
        view = window->getCurrentCef();
        view->createCefBrowser();
        browser = engine::CefRefPtr<TFakeBrowser>(new TFakeBrowser(7));
        view->cefBrowserAfterCreated(browser);
        Pump();
        browser->Main().SetUrl("file:///tmp/index.html");
        page.emplace(Key(), false);
        ASSERT_TRUE(page->OpenMap());
    }
    void TearDown() override {
        page.reset();
        delete window;
        WindowsTest::TearDown();
    }

    // The view's host: every event is recorded; the answer may change the event's parameters.
    void WithHost() { view->OnWebEventEx = TProcWebBrowserEventEx{&BuiltinsTest::OnEvent, this}; }
    std::vector<std::pair<std::string, std::string>> answer;

    static std::string Key() { return "EVT_SyncCallFun_builtins_" + std::to_string(platform::CurrentPid()); }

    // The call as the render side sends it; synchronous calls carry the reply key.
    static engine::CefRefPtr<engine::ICefProcessMessage> Message(const std::string& name, const std::vector<TArg>& args,
                                                                 bool sync, int callNo = 0) {
        auto m = engine::CefProcessMessageCreate(name);
        auto a = m->GetArgumentList();
        std::size_t i = 0;
        for (const TArg& arg : args) {
            if (auto* b = std::get_if<bool>(&arg)) a->SetBool(i, *b);
            else if (auto* n = std::get_if<int>(&arg)) a->SetInt(i, *n);
            else if (auto* d = std::get_if<double>(&arg)) a->SetDouble(i, *d);
            else if (auto* s = std::get_if<std::string>(&arg)) a->SetString(i, *s);
            else a->SetNull(i);
            ++i;
        }
        a->SetString(i, sync ? Key() : std::string());
        a->SetInt(i + 1, callNo);
        return m;
    }
    void CallAsync(const std::string& name, const std::vector<TArg>& args, int callNo = 0) {
        cefBrowserProcessMessageReceived(*view, browser, browser->GetMainFrame(), Message(name, args, false, callNo));
    }
    // The synchronous reply, or nothing when the call set no event.
    std::optional<std::string> CallSync(const std::string& name, const std::vector<TArg>& args, int callNo = 0) {
        WriteSharedCallText(page->pData(), TShareMem::GetMapSize(), "<none>");
        cefBrowserProcessMessageReceived(*view, browser, browser->GetMainFrame(), Message(name, args, true, callNo));
        if (!page->WaitEvent(0)) return std::nullopt;
        return ReadSharedCallText(page->pData(), TShareMem::GetMapSize());
    }
    // What went to page callbacks, as "<call number>:<packed arguments>" from the render message.
    std::vector<std::string> Callbacks() const {
        std::vector<std::string> out;
        for (const auto& m : browser->sent) {
            auto a = m->GetArgumentList();
            std::string line = std::to_string(a->GetInt(a->GetSize() - 1)) + ":";
            for (std::size_t i = 0; i + 1 < a->GetSize(); ++i) {
                if (i) line += ",";
                switch (a->GetType(i)) {
                    case engine::VTYPE_BOOL: line += a->GetBool(i) ? "true" : "false"; break;
                    case engine::VTYPE_INT: line += std::to_string(a->GetInt(i)); break;
                    case engine::VTYPE_DOUBLE: line += std::to_string(a->GetDouble(i)); break;
                    case engine::VTYPE_STRING: line += "'" + a->GetString(i) + "'"; break;
                    default: line += "null"; break;
                }
            }
            out.push_back(line);
        }
        return out;
    }

    TfrmSubBrowser* window = nullptr;
    TMyBrowser* view = nullptr;
    engine::CefRefPtr<TFakeBrowser> browser;
    std::optional<TShareMem> page;
    std::vector<TSeenHostEvent> events;

private:
    static void OnEvent(void* self, void*, void*, std::int32_t type, const char* name, IAppContext* context) {
        auto* test = static_cast<BuiltinsTest*>(self);
        TIntfPtr<IControlParamsInf> params = TIntfPtr<IControlParamsInf>::Adopt(context->ControlParams());
        test->events.push_back({type, name, params->GetParamValue("URL"), params->GetParamValue("targetFrameName")});
        for (const auto& [k, v] : test->answer) params->SetParamValue(k.c_str(), v.c_str());
    }
};

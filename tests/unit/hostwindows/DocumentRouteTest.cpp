// A view on the document engine fetches through the same roads as on the browser engine: "native"
// addresses by the native scheme's handler, the view's routed addresses (the native host) through
// the view's routing, with the scheme's own checks; the page comes from an HTTP server on 127.0.0.1.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Hostcore/browser/BrowserHooks.h"
#include "Hostcore/browser/BrowserResourceRouting.h"
#include "Hostcore/native/NativeSchemeState.h"
#include "Hostcore/startup/PendingEngineUnits.h"
#include "WindowsFixture.h"
#include "engine/iecontrol/DocumentRouter.h"
#include "engine/iecontrol/IeWebBrowser.h"
#include "unit/http/support/ScriptedHttpServer.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Each script that runs puts its name into the title.
const char kPage[] = R"(<html><head><title>t</title></head><body>
<script>function put(s) { document.title = document.title + '|' + s; }</script>
<script src="native://file.js"></script>
<script src="http://native//routed.js"></script>
<script src="native://out.js"></script>
<script src="native://c://drive.js"></script>
<script>put('end');</script>
</body></html>)";

class DocumentRouteTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        setenv("CORVANE_DRIVES", "", 1);
        server = std::make_unique<httptest::TScriptedHttpServer>([](const httptest::TRequest&) {
            httptest::TResponse r = httptest::TResponse::Text(200, "OK", kPage);
            r.headers.push_back({"Content-Type", "text/html; charset=utf-8"});
            return r;
        });
        GetPortico().ControlParams.surl = server->Url("/index.html");  // 127.0.0.1 is the trusted origin
        GetPortico().FlstOffLineHost.SetValue("web", server->Url("/offline/"));
        const fs::path root = dir / "program";
        Write(root / "file.js", "put('file');");
        Write(root / "routed.js", "put('routed');");
        Write(dir / "outside/out.js", "put('out');");
        fs::create_symlink(dir / "outside/out.js", root / "out.js");
        Write(fs::path(std::getenv("CORVANE_SYSTEM_ROOT")) / "drive.js", "put('drive');");
        RegisterDocumentNativeScheme(root.string());
        InstallResourceRouting();
    }
    void TearDown() override {
        delete window;
        WindowsTest::TearDown();  // the fetches have ended: nothing asks the hook any more
        BrowserHooks() = TBrowserHooks{};
        iecontrol::ResetDocumentRouterForTests();
        GetPortico().FlstOffLineHost.Clear();
        DoneNativeScheme();
        unsetenv("CORVANE_DRIVES");
        server.reset();
    }
    std::string Title() {
        iecontrol::TIeWebBrowser* ie = window ? window->getCurrentCef()->ieWebBrowser() : nullptr;
        return ie && ie->Document() ? ie->Document()->title() : std::string();
    }

    std::unique_ptr<httptest::TScriptedHttpServer> server;
    TfrmSubBrowser* window = nullptr;
};

TEST_F(DocumentRouteTest, ScriptsComeThroughTheNativeSchemeAndTheViewsRouting) {
    struct Case {
        std::string url;
        std::string title;
    } cases[] = {
        // A link out of the program folder is refused; the drive form only answers a trusted page.
        {server->Url("/index.html"), "t|file|routed|drive|end"},
        {"http://localhost:" + std::to_string(server->Port()) + "/index.html", "t|file|routed|end"},
        // An offline host's page with no engine module to fetch it for the cache: fetched as it is.
        {server->Url("/offline/index.html"), "t|file|routed|drive|end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        delete window;
        window = Open(ShownSet());
        window->SetUrl(c.url);
        windows_test::PumpUntil([&] { return Title().find("|end") != std::string::npos; }, 10000);
        EXPECT_EQ(Title(), c.title);
    }
}

}  // namespace

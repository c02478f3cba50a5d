// A view's answers to the engine's pop-ups, downloads and context menu, over a fake engine
// browser; the text download against a real HTTP server on 127.0.0.1.
#include <memory>
#include <optional>

#include "FakeEngineBrowser.h"
#include "Hostcore/browser/BrowserDownloads.h"
#include "Hostcore/browser/BrowserPopups.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/contexts/ControlParamsInf.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "ScriptedHttpServer.h"
#include "WindowsFixture.h"
#include "engine/CefClient.h"
#include "platform/AtomicFile.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/StdControls.h"

namespace {

TEST(IsDownloadFileUrl, ExtensionAfterTheLastDotFramedByDots) {
    struct Case {
        const char* url;
        bool download;
        bool text;
    };
    const Case cases[] = {
        {"http://h/files/a.TXT", true, true},
        {"http://h/files/a.docx", true, false},
        {"  http://h/b.zip \t", true, false},  // trimmed first
        {"http://h/a.png?x=1", false, false},
        {"http://h/a.jp", false, false},       // not a part of ".jpg."
        {"http://h/a.", false, false},
        {"http://h/noextension", false, false},
        {"a.t", false, false},                 // 4 characters or fewer are never downloads
        {".txt", false, false},
        {"x.txt", true, true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so the call has to set the flag in each
        // case, also when the address is no download.
        bool text = !c.text;
        EXPECT_EQ(IsDownloadFileUrl(c.url, text), c.download) << c.url;
        EXPECT_EQ(text, c.text) << c.url;
    }
}

// What the host was told of one event.
struct TSeen {
    int type;
    std::string name;
    // For a click in the context menu this number is the id of the chosen item.
    int callNo;
    std::map<std::string, std::string> params;
};

// A host callback that records events and answers each with `answer`.
struct TRecordingHost {
    std::vector<TSeen> events;
    std::string answer;
    // The callback is a plain function with an object pointer, so the host object comes in as
    // `self`.
    static void OnEvent(void* self, void*, void*, std::int32_t type, const char* name, IAppContext* context) {
        auto* host = static_cast<TRecordingHost*>(self);
        TIntfPtr<IJsCallerInf> caller = TIntfPtr<IJsCallerInf>::Adopt(context->JsCaller());
        TIntfPtr<IControlParamsInf> params = TIntfPtr<IControlParamsInf>::Adopt(context->ControlParams());
        TSeen seen{type, name, caller->CallerNO(), {}};
        for (int i = 0; i < params->GetKeyCount(); ++i) {
            const std::string key = params->GetKey(i);
            // Name and values are copied into strings, so a recorded event stays readable after
            // the context is gone.
            seen.params[key] = params->GetParamValue(key.c_str());
        }
        host->events.push_back(seen);
        // The answer goes back through the same caller object as key=value text, such as
        // "Cancel=-1" or "URL=...". Empty text leaves the decision as it was.
        caller->SetRetData(host->answer.c_str());
    }
    // The pair holds a bare pointer to this object, which must therefore outlive the views that
    // use it.
    TProcWebBrowserEventEx Callback() { return {&OnEvent, this}; }
};

class BrowserRequestsTest : public WindowsTest {
protected:
    // A window whose view shows a page in a fake engine browser.
    TMyBrowser* OpenView(TWebRunMode mode = TWebRunMode::RMAsAppForm) {
        // Opens the view on a blank page first and then loads the test page, so a test starts with
        // a page already shown. The default mode has an event target; RMBrowser has none for
        // pop-ups.
        TMyBrowser* view = OpenEngineView(window, fake, 7, "about:blank", mode);
        window->OpenFormSet().iOpenStat = TOpenState::OSAuto;
        view->Seturl("http://h/index.html");
        Pump();
        // Forgets the calls made while opening, so a test can compare the whole list with what it
        // caused itself.
        fake->calls.clear();
        // The starting point for Newest: forms open now don't count as new.
        known = ui::Screen().Forms();
        return view;
    }
    // True means the engine's own pop-up is cancelled, whether the view opened something instead
    // or not. False leaves the pop-up to the engine.
    bool Popup(TMyBrowser* view, const std::string& url, const std::string& name = "") {
        return view->cefBrowserBeforePopup(fake, fake->GetMainFrame(), url, name);
    }
    // The live browser windows.
    int Windows() const { return hub->iSubFormCnt; }
    // The window that is new since the last call.
    TMainForm* Newest() {
        // Stays null if no new browser window appeared. With several new ones the last in the
        // screen's list is returned, so tests call this after each pop-up they want to look at.
        TMainForm* found = nullptr;
        for (ui::TForm* f : ui::Screen().Forms())
            if (std::find(known.begin(), known.end(), f) == known.end())
                if (auto* m = dynamic_cast<TMainForm*>(f)) found = m;
        // Moving the starting point forward keeps a later call from finding the same window again.
        known = ui::Screen().Forms();
        return found;
    }
    // These pointers are just compared and not followed, so a form in the list may already be
    // gone.
    std::vector<ui::TForm*> known;
    void TearDown() override {
        // The dialog answer is shared by the process and may refer to the fixture, so it is
        // removed before the fixture goes away.
        ui::SetFileDialogAnswer(nullptr);
        WindowsTest::TearDown();
    }

    TfrmSubBrowser* window = nullptr;
    engine::CefRefPtr<TFakeBrowser> fake;
    TRecordingHost host;
};

TEST_F(BrowserRequestsTest, PopupsOfNoWindowDownloadsAndTheOwnViewAreCancelled) {
    TMyBrowser* view = OpenView();
    // Tests compare against this count and not a fixed number, since the opener's window is
    // included.
    const int forms = Windows();

    EXPECT_TRUE(Popup(view, "")) << "an empty target";
    // A download link is loaded in the existing view, where the engine turns it into a download.
    // No window is opened, as it would stay empty.
    EXPECT_TRUE(Popup(view, "http://h/pack.zip"));
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"load:http://h/pack.zip"})) << "loaded for the engine's download";
    EXPECT_TRUE(Popup(view, "http://h/notes.txt"));
    // A text link leaves its address here. The download tests further down run the message queue
    // to have it fetched.
    EXPECT_EQ(view->FcurTxtUrl, "http://h/notes.txt");
    EXPECT_EQ(Windows(), forms);

    // A window that opens everything in itself loads the target in the same view.
    window->OpenFormSet().iOpenStat = TOpenState::OSInSelf;
    fake->calls.clear();
    EXPECT_TRUE(Popup(view, "http://h/next.html"));
    // Runs the queued messages before the address and the load are checked.
    Pump();
    EXPECT_EQ(view->url(), "http://h/next.html");
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"load:http://h/next.html"}));
    EXPECT_EQ(Windows(), forms);
}

TEST_F(BrowserRequestsTest, WithoutAnEventTargetTheEnginesOwnPopupApplies) {
    TMyBrowser* view = OpenView(TWebRunMode::RMBrowser);
    view->OnWebEventEx = host.Callback();
    const int forms = Windows();
    // A callback is set, but this mode has no event target for pop-ups. The host is therefore not
    // asked, and false lets the engine open its own window.
    EXPECT_FALSE(Popup(view, "http://h/other.html"));
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(Windows(), forms);
}

TEST_F(BrowserRequestsTest, TheHostIsAskedAndMayCancelOrRedirectAPopup) {
    TMyBrowser* view = OpenView();
    view->OnWebEventEx = host.Callback();
    const int forms = Windows();

    // -1 is how this format writes true, as in a typed Boolean argument.
    host.answer = "Cancel=-1";
    EXPECT_TRUE(Popup(view, "http://h/ad.html", "adframe"));
    ASSERT_EQ(host.events.size(), 1u);
    // Refers into the events list, where the next event may move the elements, so it is used only
    // before the second pop-up.
    const TSeen& asked = host.events[0];
    EXPECT_EQ(asked.type, 2);
    EXPECT_EQ(asked.name, "OnNewWindow2");
    EXPECT_EQ(asked.params.at("URL"), "http://h/ad.html");
    EXPECT_EQ(asked.params.at("targetFrameName"), "adframe");
    // The host sees the parameters already filled in, so it can answer with just the ones it wants
    // to change.
    EXPECT_EQ(asked.params.at("OpenMode"), "3") << "with the window defaults";
    EXPECT_EQ(asked.params.at("Width"), "1000");
    EXPECT_EQ(Windows(), forms) << "cancelled";

    host.answer = "URL=http://h/elsewhere.html";
    // True again, although a window does open: the engine's pop-up is cancelled and the host's own
    // window takes its place.
    EXPECT_TRUE(Popup(view, "http://h/ad.html"));
    ASSERT_EQ(Windows(), forms + 1);
    TMainForm* opened = Newest();
    // Ends the test here if there is no window, because the next lines follow the pointer.
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->Url(), "http://h/elsewhere.html");
    EXPECT_EQ(opened->RunMode(), TWebRunMode::RMAsAppForm);
    EXPECT_EQ(opened->Width(), 1000) << "the event's control parameters are the new window's";
    // While the new window is being made, the request is passed through fields of the root window.
    // If they kept their values, a later window would be opened with this pop-up's parameters and
    // event target.
    EXPECT_EQ(window->OpenFormSet().iOpenStat, TOpenState::OSAuto) << "the root window's fields are back";
    EXPECT_FALSE(window->FbSelfIsPopoutForm);
    EXPECT_FALSE(window->FSubFormParams);
    EXPECT_FALSE(window->FOnSubWebEventEx.Assigned());

    // A host that answers nothing keeps the target.
    host.answer = "";
    // Again an empty answer, but now the original address must come through, not the redirect from
    // the step before.
    EXPECT_TRUE(Popup(view, "http://h/kept.html"));
    ASSERT_EQ(Windows(), forms + 2);
    EXPECT_EQ(Newest()->Url(), "http://h/kept.html");
}

TEST_F(BrowserRequestsTest, APopupNoHostAnswersOpensWithTheWindowsFormSet) {
    TMyBrowser* view = OpenView();  // no callback, no caller window: nobody answers
    const int forms = Windows();
    // With nobody to ask, the pop-up is neither cancelled nor left to the engine; it opens as a
    // window of its own.
    EXPECT_TRUE(Popup(view, "http://h/popup.html"));
    ASSERT_EQ(Windows(), forms + 1);
    auto* opened = Newest();
    EXPECT_EQ(opened->Url(), "http://h/popup.html");
    // The new window gets a different open state from its opener, which keeps OSAuto. A chain of
    // pop-ups therefore doesn't open a chain of windows.
    EXPECT_EQ(opened->OpenFormSet().iOpenStat, TOpenState::OSInSelf) << "its own pop-ups load in itself";
    EXPECT_TRUE(opened->FbSelfIsPopoutForm);
    EXPECT_EQ(window->OpenFormSet().iOpenStat, TOpenState::OSAuto);
}

TEST_F(BrowserRequestsTest, ASubWindowsEventsReachTheOpenersHostUntilTheOpenerIsGone) {
    TMyBrowser* view = OpenView();
    view->OnWebEventEx = host.Callback();
    EXPECT_TRUE(Popup(view, "http://h/sub.html"));
    auto* opened = Newest();
    TMyBrowser* subView = opened->getCurrentCef();
    ASSERT_NE(subView, nullptr);
    // Opening the sub-window has already told the host about OnNewWindow2, so the list is emptied
    // before the close event is counted.
    host.events.clear();

    subView->SendWindowCloseEvent();
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].type, 8);
    // The event comes through the opener's callback, and this parameter tells the host that it is
    // not about the opener itself.
    EXPECT_EQ(host.events[0].params.at("isSubWindow"), "1");

    // The sub-window lives on after its opener. Its event target leads to the opener's view, so
    // that link has to be cut when the view is destroyed; otherwise the next event would use freed
    // memory.
    delete window;  // the opener and its view
    host.events.clear();
    subView->SendWindowCloseEvent();
    EXPECT_TRUE(host.events.empty());
}

TEST_F(BrowserRequestsTest, TheSubWindowRequestPutsTheRootWindowBackAlsoOnAnException) {
    TMyBrowser* view = OpenView();
    window->FbSelfIsPopoutForm = false;
    TIntfPtr<IControlParamsInf> params(new TControlParamsInf());
    try {
        // The constructor sets the root window's fields and the destructor puts them back, so they
        // hold exactly for this scope.
        TSubWindowRequest request(*window, *view, params.get(), true);
        EXPECT_EQ(window->OpenFormSet().iOpenStat, TOpenState::OSNewWindow);
        EXPECT_TRUE(window->FbSelfIsPopoutForm);
        EXPECT_EQ(window->FSubFormParams.get(), params.get());
        EXPECT_TRUE(window->FOnSubWebEventEx.Assigned());
        // Leaving by an exception destroys the request before the handler runs, so the checks
        // after it see the restored fields.
        throw std::runtime_error("window could not be made");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(window->OpenFormSet().iOpenStat, TOpenState::OSAuto);
    EXPECT_FALSE(window->FbSelfIsPopoutForm);
    EXPECT_FALSE(window->FSubFormParams);
    EXPECT_FALSE(window->FOnSubWebEventEx.Assigned());

    // Not as a sub-window: the fields stay, the control parameters are cleared all the same.
    window->FSubFormParams = params;
    // A value that differs from both OSAuto and OSNewWindow, so setting or restoring the field by
    // mistake would show.
    window->OpenFormSet().iOpenStat = TOpenState::OSInTAB;
    { TSubWindowRequest request(*window, *view, nullptr, false); }
    EXPECT_EQ(window->OpenFormSet().iOpenStat, TOpenState::OSInTAB);
    EXPECT_FALSE(window->FSubFormParams);
}

// A menu model that records what the view puts into it.
class TRecordingMenu : public engine::CefRefCounted<engine::ICefMenuModel> {
public:
    bool Clear() override {
        items.clear();
        return true;
    }
    int GetCount() const override { return static_cast<int>(items.size()); }
    bool AddSeparator() override {
        // Separators are recorded with id -1 and no label, so they can be compared in the same
        // list as the items.
        items.push_back({-1, ""});
        return true;
    }
    bool AddItem(int id, const std::string& label) override {
        items.push_back({id, label});
        return true;
    }
    int GetCommandIdAt(int i) const override { return items.at(i).first; }
    std::string GetLabelAt(int i) const override { return items.at(i).second; }
    // Starts with an item already in it, which shows that the view clears the engine's own menu
    // before adding its items.
    std::vector<std::pair<int, std::string>> items{{42, "engine's own"}};
};

TEST_F(BrowserRequestsTest, TheContextMenuIsTheManifestsAndItsCommandsReloadOrGoToTheHost) {
    TMyBrowser* view = OpenView(TWebRunMode::RMBrowser);  // no event target: event 12 goes all the same
    view->OnWebEventEx = host.Callback();
    // Each entry is a caption and an id. The separator caption gives a separator with or without
    // an id, a space before the number is allowed, and an id that is no number becomes 0 while the
    // item stays.
    GetPortico().ControlParams.lstPopupMenus = {"刷新=1001", "分隔线=1002", "打印=1002", "分隔线", "帮助= 77", "坏=x"};
    engine::CefRefPtr<TRecordingMenu> menu(new TRecordingMenu);
    view->cefBrowserBeforeContextMenu(fake, fake->GetMainFrame(), {}, menu);
    EXPECT_EQ(menu->items, (std::vector<std::pair<int, std::string>>{
                               {1001, "刷新"}, {-1, ""}, {1002, "打印"}, {-1, ""}, {77, "帮助"}, {0, "坏"}}));

    // 1001 is handled by the view itself: it sends the current page's address to the engine as a
    // script, and the host hears nothing.
    EXPECT_TRUE(view->cefBrowserContextMenuCommand(fake, fake->GetMainFrame(), {}, 1001));
    Pump();
    ASSERT_EQ(fake->calls.size(), 1u);
    EXPECT_EQ(fake->calls[0], "js:window.location.href=\"http://h/index.html\";") << "reloaded";
    EXPECT_TRUE(host.events.empty());

    EXPECT_TRUE(view->cefBrowserContextMenuCommand(fake, fake->GetMainFrame(), {}, 1002));  // no engine host: nothing
    EXPECT_TRUE(view->cefBrowserContextMenuCommand(fake, fake->GetMainFrame(), {}, 77));
    // One event after two commands: 77 reached the host, and 1002 did not.
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].type, 12);
    EXPECT_EQ(host.events[0].name, "OnPopupMenuClick");
    EXPECT_EQ(host.events[0].callNo, 77);
}

// A download item in the state the engine reports.
class TDownload : public engine::CefRefCounted<engine::ICefDownloadItem> {
public:
    // The two values decide the whole state. Not in progress at 100 is complete; not in progress
    // at 55 is a download that ended early.
    TDownload(bool inProgress, int percent) : inProgress_(inProgress), percent_(percent) {}
    uint32_t GetId() const override { return 1; }
    std::string GetUrl() const override { return "http://h/pack.zip"; }
    std::string GetSuggestedFileName() const override { return "pack.zip"; }
    std::string GetFullPath() const override { return {}; }
    bool IsInProgress() const override { return inProgress_; }
    bool IsComplete() const override { return !inProgress_ && percent_ == 100; }
    bool IsCanceled() const override { return false; }
    int GetPercentComplete() const override { return percent_; }
    int64_t GetReceivedBytes() const override { return 0; }
    int64_t GetTotalBytes() const override { return -1; }

private:
    bool inProgress_;
    int percent_;
};

class TRecordingContinue : public engine::CefRefCounted<engine::ICefBeforeDownloadCallback> {
public:
    // Just notes what the view decided. Nothing is downloaded, so odd paths can be tried without
    // touching the disk.
    void Cont(const std::string& path, bool dialog) override {
        this->path = path;
        showDialog = dialog;
    }
    std::string path;
    bool showDialog = false;
};

TEST_F(BrowserRequestsTest, EngineDownloadsGoBesideTheFrameworkUnderTheirBareName) {
    TMyBrowser* view = OpenView();
    // Folder parts with either kind of slash are dropped, and ".." leaves no name at all. The last
    // name is 11 bytes with a zero inside: it must be cut at the zero before the last slash is
    // looked for, otherwise the result would be "b" and not "a.zip".
    const std::pair<std::string, std::string> cases[] = {
        {"report.xls", "report.xls"},
        {"../../etc/profile.d/x.sh", "x.sh"},
        {"C:\\Windows\\evil.ini", "evil.ini"},
        {"..", ""},
        {std::string("a.zip\0/../b", 11), "a.zip"},
    };
    for (const auto& [suggested, kept] : cases) {
        engine::CefRefPtr<TRecordingContinue> cont(new TRecordingContinue);
        view->cefBrowserBeforeDownload(fake, engine::CefRefPtr<TDownload>(new TDownload(true, 0)), suggested, cont);
        // With an empty name the path is the folder alone.
        EXPECT_EQ(cont->path, HostcoreFolder() + kept) << suggested;
        EXPECT_TRUE(cont->showDialog);
    }
}

TEST_F(BrowserRequestsTest, DownloadProgressShowsTheBarUntilTheItemEnds) {
    TMyBrowser* view = OpenView();
    EXPECT_FALSE(view->pnlProgress->Visible());
    struct Step {
        bool inProgress;
        int percent;
        bool shown;
        int gauge;
    };
    // An unknown percentage of -1 shows the bar at 0. At 100 the bar is hidden although the item
    // is still in progress, and the gauge stays at 40 because it is not updated. 55 shows it
    // again, and the end of the item hides it whatever the percentage.
    const Step steps[] = {{true, -1, true, 0}, {true, 40, true, 40}, {true, 100, false, 40}, {true, 55, true, 55},
                          {false, 55, false, 55}};
    // The steps share one view, so each starts from the bar and gauge the step before left behind.
    for (const Step& s : steps) {
        view->cefBrowserDownloadUpdated(fake, engine::CefRefPtr<TDownload>(new TDownload(s.inProgress, s.percent)));
        EXPECT_EQ(view->pnlProgress->Visible(), s.shown) << s.percent;
        EXPECT_EQ(view->gauProgress->Progress(), s.gauge) << s.percent;
    }
    EXPECT_EQ(view->pnlProgress->Align(), ui::TAlign::alBottom);
    EXPECT_EQ(view->pnlProgress->Height(), 17);
}

class TextDownloadTest : public BrowserRequestsTest {
protected:
    void SetUp() override {
        BrowserRequestsTest::SetUp();
        // `chosen` is read when the dialog opens, so a test sets it before the download. An empty
        // list stands for a cancelled dialog.
        ui::SetFileDialogAnswer([this](const ui::TFileDialogOptions& o) {
            asked.push_back(o);
            return chosen;
        });
    }
    void TearDown() override {
        // The time limit is shared by the process and one test shortens it, so it is set back
        // after each test.
        SetTextDownloadTimeoutMs(30000);
        BrowserRequestsTest::TearDown();
    }
    // The page's link to a text file, and the view's handling of the message it posts.
    void Download(TMyBrowser* view, const std::string& url) {
        // A failed ASSERT in a helper returns from the helper only; the test itself goes on.
        ASSERT_TRUE(Popup(view, url));
        Pump();
    }
    static std::string Read(const std::string& path) { return platform::ReadWholeFile(path).value_or("<none>"); }

    // Bytes of another code page: saved as received, not as text.
    const std::string body = std::string("\xB1\xA8\xB1\xED\r\nline 2\r\n", 12);
    // The handler reads `body`, which is declared before the server: members are destroyed in
    // reverse order, so the server is gone before its data.
    httptest::TScriptedHttpServer server{[this](const httptest::TRequest& r) {
        if (r.target == "/slow/late.txt") {
            httptest::TResponse late = httptest::TResponse::Text(200, "OK", "late");
            // Much longer than the limit the test sets, so the download can end only by that limit
            // and not by a late answer.
            late.stallBeforeHeadersMs = 60000;
            return late;
        }
        if (r.target != "/files/report.txt") return httptest::TResponse::Text(404, "Not Found", "no");
        return httptest::TResponse::Text(200, "OK", body);
    }};
    std::vector<ui::TFileDialogOptions> asked;
    std::vector<std::string> chosen;
};

TEST_F(TextDownloadTest, TheReceivedBytesGoToTheChosenFile) {
    TMyBrowser* view = OpenView();
    // Chosen without an extension, to see ".txt" added.
    chosen = {dir / "saved"};
    Download(view, server.Url("/files/report.txt"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Mode, ui::TFileDialogMode::fdSave);
    // The suggested name is the last part of the address.
    EXPECT_EQ(asked[0].DefaultName, "report.txt");
    EXPECT_EQ(asked[0].Filters, (std::vector<std::string>{"文本文件|*.txt|全部文件|*.*"}));
    EXPECT_EQ(Read(dir / "saved.txt"), body) << "the default extension is added";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TextDownloadTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    TMyBrowser* view = OpenView();
    platform::WriteFileAtomic(dir / "old.txt", "old");
    chosen = {dir / "old.txt"};
    // Answers the question about replacing the file with Cancel, so the old content must survive.
    answers = {platform::IDCANCEL};
    Download(view, server.Url("/files/report.txt"));
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示|您要保存的文件已经存在，是否复盖？"}));
    EXPECT_EQ(Read(dir / "old.txt"), "old");
    EXPECT_FALSE(asked.at(0).OverwritePrompt) << "the dialog does not ask a second time";

    answers = {platform::IDOK};
    Download(view, server.Url("/files/report.txt"));
    // Two in total: the list still holds the first question, so the second download asked once
    // more.
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(Read(dir / "old.txt"), body);
}

TEST_F(TextDownloadTest, ACancelledDialogSavesNothing) {
    TMyBrowser* view = OpenView();
    // The server does deliver the file here, so only the cancelled dialog can be the reason that
    // nothing is saved.
    chosen = {};
    Download(view, server.Url("/files/report.txt"));
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Read(dir / "report.txt"), "<none>");
}

TEST_F(TextDownloadTest, AFailedOrSilentServerIsReportedAndNoDialogOpens) {
    TMyBrowser* view = OpenView();
    // A usable file is offered on purpose: if a dialog did open, never.txt would be written and
    // the last check would fail.
    chosen = {dir / "never.txt"};
    Download(view, server.Url("/files/missing.txt"));
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with start 0 can match only at the beginning, so this tests that the message starts
    // with the title, the text and the address. What follows is free except for the status number.
    EXPECT_EQ(boxes[0].rfind("错误|下载文件失败：" + server.Url("/files/missing.txt"), 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("404"), std::string::npos) << boxes[0];

    // Set just before the slow request, so the first download keeps the normal limit.
    SetTextDownloadTimeoutMs(300);
    Download(view, server.Url("/slow/late.txt"));
    ASSERT_EQ(boxes.size(), 2u) << "the server's silence ends the download";
    // Covers both failures: the dialog comes after the content has been received, so the user
    // isn't asked for a file name in vain.
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(Read(dir / "never.txt"), "<none>");
}

}  // namespace

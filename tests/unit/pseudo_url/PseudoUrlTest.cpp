/*
 * Checks which addresses the view treats as commands instead of loading them, and what each
 * command does to the window, the user configuration or the started programs. Tests go through
 * Navigate, where true means that the engine must not follow the address; addresses that are no
 * command are put to the host, which may cancel them. Programs are copies of a recorder placed
 * first in PATH, and NextRecord has to run before the command, because the child learns its output
 * file from the environment. A result is read after pumping, as commands may finish through queued
 * work.
 */
#include <fstream>

#include "Hostcore/browser/PseudoUrl.h"
#include "PseudoUrlFixture.h"
#include "platform/IniFile.h"

namespace {

// What a command did to the view's window.
struct TSeen {
    // Navigate's answer: true when the address was taken as a command.
    bool handled;
    int loads;  // navigations of the engine browser
    ui::TWindowState state;
    bool flashing;
    bool closeEvent;
};

class PseudoUrlCommands : public PseudoUrlTest {
protected:
    // Leaves the window open for the caller, who must delete it before the next run.
    TSeen Run(const std::string& url, TWebRunMode mode = TWebRunMode::RMAsAppForm) {
        TMyBrowser* view = OpenView("file:///tmp/index.html", mode);
        view->Seturl("file:///tmp/index.html");
        Pump();
        fake->calls.clear();
        // Another form is active, so that the window may ask for attention.
        ui::TForm other(&ui::Application());
        other.Show();
        // A window that already has the focus would have no reason to flash.
        other.SetFocus();
        const bool handled = Navigate(*view, url);
        // Time for queued work, such as the reload or the change of window state, to take effect
        // before the snapshot.
        Pump(100);
        bool closeEvent = false;
        // Type 8 is the close event.
        for (const auto& e : host.events) closeEvent |= e.type == 8;
        // Taken while the other form still exists, since its end could move the focus and change
        // the flashing.
        TSeen seen{handled, static_cast<int>(fake->calls.size()), window->WindowState(), window->Flashing(), closeEvent};
        // Otherwise a close event of this run would be found again by the next one.
        host.events.clear();
        return seen;
    }
};

TEST_F(PseudoUrlCommands, WindowCommandsAndTheirLetterCase) {
    using ui::TWindowState;
    const struct {
        const char* url;
        TWebRunMode mode;
        // "Closed" in a caller's window only raises the event and the window stays, while
        // "MoveWindow" is taken without leaving a trace in these fields.
        TSeen seen;
    } cases[] = {
        {"corvane://REFRESH", TWebRunMode::RMAsAppForm, {true, 1, TWindowState::wsNormal, false, false}},
        {"corvane://refresh?x=1", TWebRunMode::RMAsAppForm, {true, 1, TWindowState::wsNormal, false, false}},
        {"corvane://min", TWebRunMode::RMAsAppForm, {true, 0, TWindowState::wsMinimized, false, false}},
        {"corvane://Max", TWebRunMode::RMAsAppForm, {true, 0, TWindowState::wsMaximized, false, false}},
        // A window run for a caller process is the caller's to size.
        {"corvane://Max", TWebRunMode::RMSingleProcInc, {true, 0, TWindowState::wsNormal, false, false}},
        {"corvane://Closed", TWebRunMode::RMSingleProcInc, {true, 0, TWindowState::wsNormal, false, true}},
        {"corvane://NewMsgRecive/3", TWebRunMode::RMAsAppForm, {true, 0, TWindowState::wsNormal, true, false}},
        {"corvane://MoveWindow", TWebRunMode::RMAsAppForm, {true, 0, TWindowState::wsNormal, false, false}},
        // The program, URL and settings commands compare their letter case.
        {"corvane://opeurl?rkUrl=x", TWebRunMode::RMAsAppForm, {false, 0, TWindowState::wsNormal, false, false}},
        {"corvane://openapp/x", TWebRunMode::RMAsAppForm, {false, 0, TWindowState::wsNormal, false, false}},
        {"corvane://Unknown", TWebRunMode::RMAsAppForm, {false, 0, TWindowState::wsNormal, false, false}},
        {"http://example.test/corvane://Close", TWebRunMode::RMAsAppForm, {false, 0, TWindowState::wsNormal, false, false}},
    };
    for (const auto& c : cases) {
        const TSeen s = Run(c.url, c.mode);
        EXPECT_EQ(s.handled, c.seen.handled) << c.url;
        EXPECT_EQ(s.loads, c.seen.loads) << c.url;
        EXPECT_EQ(s.state, c.seen.state) << c.url;
        EXPECT_EQ(s.flashing, c.seen.flashing) << c.url;
        EXPECT_EQ(s.closeEvent, c.seen.closeEvent) << c.url;
        delete window;
        window = nullptr;
    }
}

TEST_F(PseudoUrlCommands, MaxTogglesAndCloseClosesTheWindow) {
    TMyBrowser* view = OpenView("file:///tmp/index.html");
    EXPECT_TRUE(Navigate(*view, "corvane://Max"));
    EXPECT_EQ(window->WindowState(), ui::TWindowState::wsMaximized);
    // The command toggles: a second Max on a maximised window restores it.
    EXPECT_TRUE(Navigate(*view, "corvane://Max"));
    EXPECT_EQ(window->WindowState(), ui::TWindowState::wsNormal);
    Pump(200);  // the work-area fitting of the maximised window is done

    TMainForm* closing = window;
    // Without this check the wait below would also pass for a window that was never registered.
    ASSERT_TRUE(hub->IsLiveForm(closing));
    EXPECT_TRUE(Navigate(*view, "corvane://Close"));
    // The pointer serves only as a key for the lookup, as the window may already be freed.
    EXPECT_TRUE(windows_test::PumpUntil([&] { return !hub->IsLiveForm(closing); }, 3000));
    window = nullptr;  // freed by its close
}

TEST_F(PseudoUrlCommands, CloseRightAfterMaxFreesTheWindowOnceItsFittingIsCut) {
    TMyBrowser* view = OpenView("file:///tmp/index.html");
    TMainForm* closing = window;
    EXPECT_TRUE(Navigate(*view, "corvane://Max"));
    // There is no pump between the two commands, so the close meets the window while the fitting
    // to the work area is still pending.
    EXPECT_TRUE(Navigate(*view, "corvane://Close"));
    EXPECT_TRUE(windows_test::PumpUntil([&] { return !hub->IsLiveForm(closing); }, 3000));
    window = nullptr;  // freed by its close
    Pump(200);         // nothing of the fitting is left to run on the freed window
}

TEST_F(PseudoUrlCommands, WithoutARootWindowOnlyRefreshIsACommand) {
    GetPortico().ControlParams.gIsUseCef = true;
    // Built without a parent window, so there is nothing that Close could act on.
    TMyBrowser loose(nullptr, false);
    loose.createCefBrowser();
    fake = engine::CefRefPtr<TFakeBrowser>(new TFakeBrowser(9));
    loose.cefBrowserAfterCreated(fake);
    loose.Seturl("file:///tmp/index.html");
    Pump();
    fake->calls.clear();
    EXPECT_FALSE(HandlePseudoUrl(loose, "corvane://Close", true));
    EXPECT_FALSE(HandlePseudoUrl(loose, "corvane://SetParams/k?v", true));
    EXPECT_TRUE(HandlePseudoUrl(loose, "corvane://refresh", true));
    Pump();
    // The refresh loads the view's current address exactly once.
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"load:file:///tmp/index.html"}));
}

TEST_F(PseudoUrlCommands, ProgramsStartWithTheirArgumentsAndNoShell) {
    TMyBrowser* view = OpenView("file:///tmp/index.html");
    const std::string recorder = Recorder();
    const struct {
        std::string url;
        // Only %20 becomes a space, and that happens before the text is split: "%20a.txt" gives
        // one argument, "b c" in quotes stays whole, and "d%2520" is passed on unchanged.
        std::vector<std::string> args;
    } cases[] = {
        {"corvane://OpenApp/" + recorder + "%20a.txt", {"a.txt"}},
        {"corvane://OpenApp/" + recorder, {}},
        // A program name of the system is mapped and looked up like any other.
        {"corvane://OpenApp/arg_recorder.exe", {}},
        {"corvane://OpenApp/ arg_recorder.exe %20 \"b c\"%20d%2520 ", {"b c", "d%2520"}},
        {"corvane://OpenApp/arg_recorder;touch%20" + (dir / "owned"), {}},
    };
    for (const auto& c : cases) {
        const std::string record = NextRecord();
        EXPECT_TRUE(Navigate(*view, c.url)) << c.url;
        // The case with the semicolon expects no start and so always waits its full time, hence
        // the shorter limit.
        auto started = Started(record, c.url.find(';') != std::string::npos ? 500 : 5000);
        if (c.url.find(';') != std::string::npos) {
            // The text up to the first space, "arg_recorder;touch", is looked up as one program
            // name.
            EXPECT_FALSE(started) << "no program of that name";
            continue;
        }
        ASSERT_TRUE(started) << c.url;
        EXPECT_EQ(started->args, c.args) << c.url;
        EXPECT_TRUE(started->shown);
    }
    EXPECT_FALSE(platform::FileExists(dir / "owned")) << "nothing reads the text as a shell would";
}

TEST_F(PseudoUrlCommands, UrlsAndChatLinksGoToTheDesktopsOpener) {
    TMyBrowser* view = OpenView("file:///tmp/index.html");
    // Found before the desktop's own opener because the test's bin folder comes first in PATH.
    Recorder("xdg-open");
    const struct {
        std::string url;
        // For OpeURL this is the rkUrl value up to a ";", whereas a chat link is passed on whole
        // and in its own letter case.
        std::string opened;
    } cases[] = {
        {"corvane://OpeURL?rkUrl=http://example.test/a", "http://example.test/a"},
        {"corvane://OpeURL/rkUrl=http://example.test/b;x=1", "http://example.test/b"},
        {"http://IM.corvane.net/talk?uin=1", "http://IM.corvane.net/talk?uin=1"},
        {"corvanechat://message/?uin=2", "corvanechat://message/?uin=2"},
    };
    for (const auto& c : cases) {
        const std::string record = NextRecord();
        EXPECT_TRUE(Navigate(*view, c.url)) << c.url;
        auto started = Started(record);
        ASSERT_TRUE(started) << c.url;
        EXPECT_EQ(started->args, std::vector<std::string>{c.opened});
    }
    // An option is no address.
    const std::string record = NextRecord();
    EXPECT_TRUE(Navigate(*view, "corvane://OpeURL?rkUrl=--help"));
    // The absence of a start can only be shown by waiting, so the limit is short.
    EXPECT_FALSE(Started(record, 300));
    // Addresses that only mention the chat service stay in the view.
    for (const char* url : {"file:///tmp/x.desktop#im.corvane.net", "about:blank?corvanechat://x",
                            "ftp://im.corvane.net/"})
        EXPECT_FALSE(Navigate(*view, url)) << url;
    // Still the record file of the option case, so it covers that command and the three addresses
    // together.
    EXPECT_FALSE(Started(record, 300));
}

TEST_F(PseudoUrlCommands, ChatLinkTextsAreSettings) {
    PutIni("ChatHost=talk.example.test\nChatScheme=\n");
    // The INI was written after the fixture's set-up, so the settings must be loaded again before
    // a view uses them.
    GetPortico().LoadSettings();
    TMyBrowser* view = OpenView("file:///tmp/index.html");
    Recorder("xdg-open");
    std::string record = NextRecord();
    EXPECT_TRUE(Navigate(*view, "https://talk.example.test/x"));
    EXPECT_TRUE(Started(record));
    // The default texts are replaced, and an empty one names nothing.
    EXPECT_FALSE(Navigate(*view, "http://im.corvane.net/x"));
    // Guards the empty ChatScheme: each address begins with an empty text, so matching it would
    // send every page to the opener.
    EXPECT_FALSE(Navigate(*view, "http://example.test/"));
}

TEST_F(PseudoUrlCommands, SetParamsWritesTheUserConfiguration) {
    TMyBrowser* view = OpenView("file:///tmp/index.html");
    const std::string file = UserConfigFileName();
    EXPECT_EQ(file, dir / "AppComs/Main/UserConfig.ini");
    const struct {
        const char* url;
        const char* key;
        // Key and value part at the first "?", so "Mode?a?b" stores "a?b" and "Size?" stores an
        // empty value. Without a "?" or without a key nothing is written.
        const char* value;  // nullptr: not written
    } cases[] = {
        {"corvane://SetParams/Theme?blue", "Theme", "blue"},
        {"corvane://SetParams/Size?", "Size", ""},
        {"corvane://SetParams/Mode?a?b", "Mode", "a?b"},
        {"corvane://SetParams/Lost", "Lost", nullptr},
        {"corvane://SetParams/?orphan", "", nullptr},
        {"corvane://SetParams", "", nullptr},
        // Refused by the INI service: the file keeps what it had.
        {"corvane://SetParams/a=b?c", "a", nullptr},
    };
    for (const auto& c : cases) {
        // Taken as a command even when nothing gets written, so a malformed one never turns into a
        // navigation.
        EXPECT_TRUE(Navigate(*view, c.url)) << c.url;
        if (c.value) EXPECT_EQ(platform::IniFile(file).ReadString("SysCofig", c.key, "<none>"), c.value) << c.url;
        else if (*c.key) EXPECT_FALSE(platform::IniFile(file).ValueExists("SysCofig", c.key)) << c.url;
    }
    // The full key list shows that the refused commands left no entry under some other name.
    EXPECT_EQ(platform::IniFile(file).ReadSection("SysCofig"), (std::vector<std::string>{"Theme", "Size", "Mode"}));
}

TEST_F(PseudoUrlCommands, PowerfulCommandsAnswerOnlyTheViewsOwnTrustedMainFrame) {
    Recorder();
    const std::string startApp = "corvane://OpenApp/arg_recorder%20x";
    const struct {
        const char* what;
        // Each case breaks one condition and keeps the other two: a local document, the main
        // frame, and no redirect.
        const char* page;      // the main frame's document
        bool fromSubFrame;
        bool redirect;
    } cases[] = {
        {"foreign page", "http://foreign.example/", false, false},
        {"sub-frame", "file:///tmp/index.html", true, false},
        {"redirect", "file:///tmp/index.html", false, true},
    };
    for (const auto& c : cases) {
        TMyBrowser* view = OpenView(c.page);
        const std::string record = NextRecord();
        auto frame = c.fromSubFrame ? fake->GetFrame(2) : fake->GetMainFrame();
        // The address is swallowed but not carried out: true keeps the engine from loading it, and
        // the checks below show that no program started and no file was written.
        EXPECT_TRUE(Navigate(*view, startApp, frame, c.redirect)) << c.what << ": still taken as a command";
        EXPECT_TRUE(Navigate(*view, "corvane://SetParams/Theme?red", frame, c.redirect));
        EXPECT_FALSE(Started(record, 300)) << c.what;
        EXPECT_FALSE(platform::FileExists(UserConfigFileName())) << c.what;
        // Window commands still answer.
        EXPECT_TRUE(Navigate(*view, "corvane://Max", frame, c.redirect));
        // Max needs none of the three conditions, so a foreign page can still maximise the window.
        EXPECT_EQ(window->WindowState(), ui::TWindowState::wsMaximized) << c.what;
        delete window;
        window = nullptr;
    }
}

TEST_F(PseudoUrlCommands, OtherNavigationsAskTheHostWhoMayCancel) {
    TMyBrowser* view = OpenView("file:///tmp/index.html");
    EXPECT_FALSE(Navigate(*view, "http://example.test/next"));
    // Stops the test here if the event is missing, since the next lines index the list.
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].type, 5);
    EXPECT_EQ(host.events[0].name, "OnBeforeNavigate2");
    EXPECT_EQ(host.events[0].params["URL"], "http://example.test/next");
    // The event starts with "0", so a host that leaves it alone lets the navigation go on.
    EXPECT_EQ(host.events[0].params["Cancel"], "0");

    const struct {
        // "1", "-1" and "True" cancel while "no" does not; the same key in the reply text has the
        // same effect.
        std::map<std::string, std::string> answer;
        std::string reply;
        bool cancelled;
    } answers[] = {
        {{{"Cancel", "1"}}, "", true},
        {{{"Cancel", "-1"}}, "", true},
        {{{"Cancel", "True"}}, "", true},
        {{{"Cancel", "no"}}, "", false},
        {{}, "Cancel=1", true},  // a reply text of pairs, as a caller process answers
        {{}, "", false},
    };
    for (const auto& a : answers) {
        host.answer = a.answer;
        host.replyText = a.reply;
        EXPECT_EQ(Navigate(*view, "http://example.test/next"), a.cancelled) << a.reply;
    }
    // Without an event target nobody is asked.
    host.events.clear();
    // In this run mode the view has no host to ask, so the Cancel of an answer could not reach it
    // and the address is followed.
    window->SetRunMode(TWebRunMode::RMBrowser);
    EXPECT_FALSE(Navigate(*view, "http://example.test/next"));
    EXPECT_TRUE(host.events.empty());
}

}  // namespace

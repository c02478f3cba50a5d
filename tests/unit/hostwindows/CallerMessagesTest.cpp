// Messages of caller programs, sent from another real process (a forked peer with a window
// layer of its own) or from this one: data copy, opening from the browser block, a registered
// parent, navigation, closing and scripts for the host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "Hostcore/SharedCallData.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/ShareMem.h"
#include "Hostcore/forms/FormMessages.h"
#include "Hostcore/portico/Portico.h"
#include "WindowsFixture.h"
#include "platform/CodePage.h"
#include "platform/Messages.h"
#include "platform/WinTypes.h"

namespace {

using windows_test::Peer;

// Runs `body` in another process while this one serves its messages; the peer's exit code.
int RunPeer(const std::function<int(const Peer&)>& body) {
    // The body runs in a forked copy of this process, so anything it assigns to captured variables
    // is lost to the test. Results come back only as the exit code, through a shared block or
    // through a pipe. The wait has to pump messages, because the peer's SendMessage blocks until a
    // window here has answered it.
    Peer peer = windows_test::StartPeer(body);
    return windows_test::WaitPumping(peer, 15000);
}

// Names of the shared blocks a caller fills before it sends. The first carries open records and
// navigation text, the second the process record of a registering parent.
constexpr const char* kBrowserKey = "cvWebBrowserShareMemKey";
constexpr const char* kPreRunKey = "cvWebPreRunProcShareMemKey";

}  // namespace

// Adds to the window fixture a way to find a window that a message opened, since the messages
// themselves answer with a number and not with a window.
class CallerMessagesTest : public WindowsTest {
protected:
    // The browser window that was not there in `before`.
    static TMainForm* NewestForm(const std::vector<ui::TForm*>& before) {
        // Works by difference, so the snapshot must be taken before the message is sent. If two
        // windows were opened, the first one in the screen's list is returned.
        for (ui::TForm* form : ui::Screen().Forms())
            if (auto* f = dynamic_cast<TMainForm*>(form);
                f && f->IsSubBrowser() && std::find(before.begin(), before.end(), form) == before.end())
                return f;
        return nullptr;
    }
};

TEST_F(CallerMessagesTest, DataCopyOpensOnlyWithThreeItems) {
    struct Case {
        const char* text;
        bool opens;
        const char* url;
        const char* title;
    } cases[] = {
        {"x http://h/a%20b Title=Tax;k=v", true, "http://h/a b", "Tax"},
        {"x http://h/only", false, "", ""},
        {"x  tItLe=Empty", true, "", "Empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Set anew for each row, so a title left by an earlier row can't pass for this row's
        // result, and a row that opens nothing can show that it changed nothing.
        GetPortico().ControlParams.sGlobalTitle = "before";
        const std::vector<ui::TForm*> before = ui::Screen().Forms();
        const HWND target = hub->Handle();
        const std::string text = c.text;
        EXPECT_EQ(RunPeer([&](const Peer&) {
            platform::COPYDATASTRUCT cd;
            cd.dwData = COPYDATA_OPEN_URL;
            cd.cbData = static_cast<std::uint32_t>(text.size());  // no terminator: read within the length
            cd.lpData = text.data();
            // The answer is 999 in the refused row too, so a caller can't tell from it whether a
            // window was opened.
            return platform::SendMessage(target, platform::WM_COPYDATA, 0, reinterpret_cast<platform::LPARAM>(&cd)) == 999 ? 0 : 1;
        }), 0);
        TMainForm* w = NewestForm(before);
        EXPECT_EQ(w != nullptr, c.opens);
        if (!c.opens) {
            EXPECT_EQ(GetPortico().ControlParams.sGlobalTitle, "before");
            continue;
        }
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Url(), c.url);
        EXPECT_EQ(GetPortico().ControlParams.sGlobalTitle, c.title);
        EXPECT_EQ(hub->OpenFormSet().iOpenStat, TOpenState::OSInSelf) << "the receiver stays in-self";
    }
}

// The caller holds the block's lock from writing its record until it has read the handles back.
// The hub takes the record, opens the window, writes the changed record into the same block and
// sets the event.
TEST_F(CallerMessagesTest, OpeningFromTheBlockAdoptsTheRecordAndWritesTheHandlesBack) {
    const HWND target = hub->Handle();
    const std::vector<ui::TForm*> before = ui::Screen().Forms();
    // Created before the fork so that the peer inherits both ends; the record it reads back lives
    // in its own memory and needs a way to this process.
    int pipeFd[2];
    ASSERT_EQ(::pipe(pipeFd), 0);
    const int code = RunPeer([&](const Peer&) {
        TShareMem block(kBrowserKey, false);
        // Each step has its own exit code, 2 for the block, 3 for the message or event and 4 for
        // the pipe, so a failed run tells where it stopped.
        if (!block.LockMap(5000) || !block.OpenMap()) return 2;
        TOpenNewFormSet s{};
        s.bUseIE = 1;
        // These three flags are the opposite of what the opened window must end up with: shown,
        // and with neither page control nor board hidden. The checks below would otherwise pass on
        // an untouched record.
        s.bNeedShow = 0;
        s.bHidePageControl = 1;
        s.bHideBoard = 1;
        s.iOpenStat = TOpenState::OSInTAB;
        s.iWidth = 320;
        s.iHeight = 240;
        s.RunMode = TWebRunMode::RMAsAppForm;
        s.SetUrl("http://h/from-block");
        s.SetFrameCode("B07");
        std::memcpy(block.pData(), &s, sizeof s);
        const auto r = platform::SendMessage(target, WM_OPEN_NEW_BROWSER, 2, static_cast<platform::LPARAM>(::getpid()));
        // The answer alone isn't enough: the block is read only after its event has been set, and
        // the lock is released only after the copy is made.
        if (r != 100 || !block.WaitEvent(5000)) return 3;
        TOpenNewFormSet back;
        std::memcpy(&back, block.pData(), sizeof back);
        block.unLockMap();
        // The test reads only after the peer has exited, so the whole record must fit in the
        // pipe's own buffer or this write would block.
        if (::write(pipeFd[1], &back, sizeof back) != static_cast<ssize_t>(sizeof back)) return 4;
        return 0;
    });
    // Must stop the test on failure. This process still holds the write end, so reading an empty
    // pipe would block for ever instead of reporting the end.
    ASSERT_EQ(code, 0);
    TOpenNewFormSet back{};
    ASSERT_EQ(::read(pipeFd[0], &back, sizeof back), static_cast<ssize_t>(sizeof back));
    ::close(pipeFd[0]);
    ::close(pipeFd[1]);

    EXPECT_EQ(back.iOpenStat, TOpenState::OSInSelf) << "the open-in-tab rewrite is visible to the caller";
    EXPECT_EQ(back.MainFormHd, hub->Handle());
    TMainForm* w = NewestForm(before);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(back.BrowserFormHd, w->Handle());
    EXPECT_EQ(w->OpenFormSet().Url(), "http://h/from-block");
    EXPECT_EQ(w->OpenFormSet().iWidth, 320) << "the block's record, not the one the opening leaves";
    EXPECT_EQ(w->OpenFormSet().bNeedShow, 1);
    EXPECT_EQ(w->OpenFormSet().bHideBoard, 0);
    EXPECT_EQ(w->OpenFormSet().bHidePageControl, 0);
    EXPECT_FALSE(w->FbCanClose);
    EXPECT_FALSE(hub->FbSelfIsPopoutForm) << "restored after the call";
    EXPECT_EQ(w->Url(), "http://h/from-block");
    EXPECT_EQ(GetPortico().ControlParams.gsFrameCode, "B07");
    // The peer is a fork and runs the same executable, so the caller's folder expected here is the
    // test's own, with a closing slash.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
    EXPECT_EQ(w->sCallerExePath, self);
}

// The peer leaves its process record in the block and finds the host's there after the call. Its
// entry stays in the hub's list when the peer has exited, and that entry keeps the process from
// ending with its last window.
TEST_F(CallerMessagesTest, ARegisteredParentKeepsTheProcessAliveAfterItsLastWindow) {
    const HWND target = hub->Handle();
    // Taken before the fork: inside the body getpid gives the peer's number, while this copy still
    // holds the host's, which the peer compares with the returned record.
    const std::uint32_t self = static_cast<std::uint32_t>(::getpid());
    const long engineAnswer = GetPortico().ControlParams.gIsUseCef ? 100 : 200;
    EXPECT_EQ(RunPeer([&](const Peer&) {
        TShareMem block(kPreRunKey, false);
        if (!block.LockMap(5000) || !block.OpenMap()) return 2;
        // 4242 is no real window; it only makes the entry recognisable in the hub's list
        // afterwards.
        const TProcInfo mine{static_cast<std::uint32_t>(::getpid()), 4242};
        std::memcpy(block.pData(), &mine, sizeof mine);
        const auto r = platform::SendMessage(target, WM_REGISTER_PARENT_PROC, 2, 0);
        if (r != engineAnswer) return 3;
        if (!block.WaitEvent(5000)) return 5;
        TProcInfo back;
        std::memcpy(&back, block.pData(), sizeof back);
        // The same block now holds the host's process number and the hub's handle in place of the
        // peer's values, so a success also proves that the record was overwritten.
        return back.ProcId == self && back.ProcHd == target ? 0 : 4;
    }), 0);
    ASSERT_TRUE(hub->lstProcList);
    ASSERT_EQ(hub->lstProcList->size(), 1u);
    EXPECT_EQ((*hub->lstProcList)[0].ProcHd, 4242u);

    TfrmSubBrowser* w = Open(ShownSet());
    delete w;
    EXPECT_EQ(ends, 0) << "a registered parent keeps the process";
}

TEST_F(CallerMessagesTest, NavigationFormsAndALengthMismatch) {
    TfrmSubBrowser* w = Open(ShownSet());
    Pump();
    // The pointer form works here because sender and receiver are the same process.
    platform::SendMessage(w->Handle(), WM_NAVIGATE_URL, reinterpret_cast<platform::WPARAM>("http://h/text"), 10);
    EXPECT_EQ(w->Url(), "http://h/text");

    struct Case {
        int form;
        int lengthDelta;
        long result;
        const char* url;
    } cases[] = {
        {1, 1, 200, "http://h/text"},
        {1, 0, 100, "http://h/路径"},
        {2, 0, 100, "http://h/路径"},
        {2, -1, 200, "http://h/路径"},
        {7, 0, 100, "http://h/路径"},
    };
    const HWND target = w->Handle();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.form) + "/" + std::to_string(c.lengthDelta));
        EXPECT_EQ(RunPeer([&](const Peer&) {
            TShareMem block(kBrowserKey, false);
            if (!block.LockMap(5000) || !block.OpenMap()) return 2;
            const std::u16string text = platform::Utf8ToUtf16(c.form == 1 ? "http://h/路径" : "document.title='s';");
            // Form 2 puts a 32-bit view number in front, so its text starts at byte 4; the other
            // forms start at byte 0.
            if (c.form == 2) {
                const std::int32_t webId = 0;
                std::memcpy(block.pData(), &webId, sizeof webId);
            }
            WriteBlockText16(block.pData(), TShareMem::GetMapSize(), c.form == 2 ? 4 : 0, text);
            // The size is unsigned, yet adding -1 wraps to the right value: the script's 19 units
            // are sent as 18, which is a mismatch.
            const auto r = platform::SendMessage(target, WM_NAVIGATE_URL, text.size() + c.lengthDelta, c.form);
            // The event is set for a refused length as well, so a caller waiting for it isn't left
            // hanging. Form 7 is not waited for.
            const bool signalled = c.form == 7 || block.WaitEvent(5000);
            return r == c.result && signalled ? 0 : 1;
        }), 0);
        // The rows build on each other: each expects the address the row before it left, so their
        // order matters.
        EXPECT_EQ(w->Url(), c.url);
    }
}

// A window can be named by its created handle or its current one. Two of the modes remove it,
// while kCloseOnlyAllow leaves it open and only permits a later close.
TEST_F(CallerMessagesTest, CloseModes) {
    struct Case {
        platform::WPARAM mode;
        bool byCreatedHandle;
        bool gone;
    } cases[] = {
        {kCloseFreeAtOnce, true, true},
        {1, false, true},
        {kCloseOnlyAllow, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TfrmSubBrowser* w = Open(ShownSet());
        // Starts as not closable. The first two rows then show that those modes close it
        // regardless, and the third that the message itself sets the flag.
        w->FbCanClose = false;
        Pump();
        const platform::LPARAM id = c.byCreatedHandle ? w->CreatedHandle() : w->Handle();
        platform::SendMessage(hub->Handle(), WM_CLOSE_WEB_FORM, 0, 0);  // lParam 0: nothing
        ASSERT_TRUE(hub->IsLiveForm(w));
        platform::SendMessage(hub->Handle(), WM_CLOSE_WEB_FORM, c.mode, id);
        // Gives a close that is finished from the message queue time to complete before the check.
        Pump(100);
        EXPECT_EQ(!hub->IsLiveForm(w), c.gone);
        // Only the surviving window may be dereferenced; in the other rows w already points to
        // freed memory.
        if (!c.gone) EXPECT_TRUE(w->FbCanClose);
    }
    EXPECT_TRUE(boxes.empty()) << "no close question";

    TfrmSubBrowser* self = Open(ShownSet());
    Pump();
    // Here the receiver is the window to be freed, so its release has to work from within its own
    // message.
    platform::SendMessage(self->Handle(), WM_CLOSE_WEB_FORM, kCloseFreeAtOnce, self->Handle());
    Pump(100);
    EXPECT_FALSE(hub->IsLiveForm(self)) << "a window freed through its own message";
}

// The message passes no buffer size, so sender and receiver share the fixed kRunScriptErrorBuffer.
// The unknown name of 110000 letters is repeated in the error text, which makes that text too
// long. It must be cut to leave room for the terminator in the last place.
TEST_F(CallerMessagesTest, AFailedHostScriptCutsItsErrorTextToTheBuffer) {
    // The 16 extra fill characters behind the agreed size show any write that goes too far.
    std::string buffer(kRunScriptErrorBuffer + 16, '#');
    const std::string longName(110000, 'q');
    const std::string bad = "begin " + longName + "; end.";
    EXPECT_EQ(platform::SendMessage(hub->Handle(), WM_RUN_PASCAL_SCRIPT, reinterpret_cast<platform::WPARAM>(bad.c_str()),
                                    reinterpret_cast<platform::LPARAM>(buffer.data())), -100);
    EXPECT_EQ(std::strlen(buffer.c_str()), kRunScriptErrorBuffer - 1);
    EXPECT_NE(std::string(buffer.c_str()).find("qqqq"), std::string::npos);
    EXPECT_EQ(buffer[kRunScriptErrorBuffer], '#') << "nothing written past the buffer";

    const std::string good = "var i: Integer; begin i := 1; end.";
    // A script that succeeds leaves the buffer alone, so a short one is enough here and its fill
    // must survive.
    std::string ok(16, '#');
    EXPECT_EQ(platform::SendMessage(hub->Handle(), WM_RUN_PASCAL_SCRIPT, reinterpret_cast<platform::WPARAM>(good.c_str()),
                                    reinterpret_cast<platform::LPARAM>(ok.data())), 100);
    EXPECT_EQ(ok, std::string(16, '#'));
}

// An address is meaningful only in the process that sent it. As the peer is a fork, its static
// text is also mapped here at the same place, so following the pointer would not crash but
// navigate. The kept address is therefore a real proof.
TEST_F(CallerMessagesTest, PointerFormsFromAnotherProcessAreRefused) {
    TfrmSubBrowser* w = Open(ShownSet());
    Pump();
    w->SetUrl("http://h/kept");
    const HWND target = w->Handle(), hubHandle = hub->Handle();
    EXPECT_EQ(RunPeer([&](const Peer&) {
        static const char url[] = "http://h/evil";
        static char buf[64];
        const auto r1 = platform::SendMessage(target, WM_NAVIGATE_URL, reinterpret_cast<platform::WPARAM>(url), 10);
        // Zero could also be an ordinary answer, so the message error is checked too, before the
        // next send can replace it.
        const bool refused1 = r1 == 0 && platform::LastMessageError() == platform::MessageError::Refused;
        const auto r2 = platform::SendMessage(hubHandle, WM_RUN_PASCAL_SCRIPT, reinterpret_cast<platform::WPARAM>(url),
                                              reinterpret_cast<platform::LPARAM>(buf));
        const bool refused2 = r2 == 0 && platform::LastMessageError() == platform::MessageError::Refused;
        return refused1 && refused2 ? 0 : 1;
    }), 0);
    EXPECT_EQ(w->Url(), "http://h/kept");
}

TEST_F(CallerMessagesTest, OpenOptionsHideShowAndTheViewHandle) {
    TfrmSubBrowser* w = Open(ShownSet());
    Pump();
    const HWND h = w->Handle();
    EXPECT_EQ(platform::SendMessage(h, WM_ANNOUNCE_HANDLE, 0, 0), 100);

    // 0x302 has the low byte 2, which is OSInTAB; the 3 above it is dropped.
    EXPECT_EQ(platform::SendMessage(h, WM_SET_OPEN_OPTION, 1, 0x302), 100);
    EXPECT_EQ(w->OpenFormSet().iOpenStat, TOpenState::OSInTAB) << "the low byte only";
    platform::SendMessage(h, WM_SET_OPEN_OPTION, 2, 1);
    platform::SendMessage(h, WM_SET_OPEN_OPTION, 3, 1);
    EXPECT_EQ(w->OpenFormSet().bHideToolBar, 1);
    EXPECT_EQ(w->OpenFormSet().bHidePageControl, 1);
    // Option 4 is answered with 100 like the others, but the open state keeps its value.
    EXPECT_EQ(platform::SendMessage(h, WM_SET_OPEN_OPTION, 4, 0), 100);
    EXPECT_EQ(w->OpenFormSet().iOpenStat, TOpenState::OSInTAB);

    // Taken before hiding, because hiding moves the window and showing must bring it back to this
    // place.
    const ui::TRect shown{w->Left(), w->Top(), w->Left() + w->Width(), w->Top() + w->Height()};
    platform::SendMessage(h, WM_HIDE_SHOW_WEB_FORM, 2, 0);
    EXPECT_FALSE(w->Visible());
    // Hiding also parks the window left of the screen: at a width of 320 it would stand at -420,
    // with its right edge at -100.
    EXPECT_EQ(w->Left(), -w->Width() - 100);
    platform::SendMessage(h, WM_HIDE_SHOW_WEB_FORM, 1, 0);
    EXPECT_TRUE(w->Visible());
    EXPECT_EQ(w->Left(), shown.Left);
    EXPECT_EQ(w->Width(), shown.Right - shown.Left);

    TMyBrowser* view = w->getCurrentCef();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(platform::SendMessage(h, WM_GET_WEB_ID, 0, 0), static_cast<platform::LRESULT>(view->Handle()));
    EXPECT_EQ(platform::SendMessage(hub->Handle(), WM_GET_WEB_ID, 0, 0), 0) << "the hub has no view";
}

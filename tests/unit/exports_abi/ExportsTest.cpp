/*
 * Calls the exported C-style functions as a host program would and checks their return values, the
 * buffers they fill, the windows they make and the log. The fixture runs without a display and
 * resets the application around each test, as settings, windows and handles are shared by the
 * whole process. InitWebCore comes first in most flows: it takes the settings once, and
 * InitMainForm makes nothing before it. Calls expected to end the process run in a child. Text
 * comes back through buffers owned by the caller, filled with '#' beforehand so that an untouched
 * one can be told from an empty string.
 */
#include <cstring>
#include <thread>

#include "Hostcore/exports/HostcoreExports.h"
#include "Hostcore/forms/ProcessEnd.h"
#include "platform/Messages.h"
#include "platform/ui/Timer.h"
#include "platform/ui/Application.h"
#include "unit/platform_services/NoDisplay.h"
#include "unit/portico/PorticoFixture.h"

namespace {

class ExportsTest : public PorticoTest {
protected:
    // The display is forgotten before the base fixture sets up, so nothing started there can find
    // one.
    void SetUp() override {
        ForgetDisplay();  // a host without a display: the document engine stands in
        PorticoTest::SetUp();
        ui::ResetApplicationForTests();
        // Closing the last window must not end the test program.
        SetEndProcessHookForTests([] {});
    }
    // The application is reset while the end-of-process hook is still in place, so windows closing
    // at this point cannot end the test program.
    void TearDown() override {
        ui::ResetApplicationForTests();
        SetEndProcessHookForTests(nullptr);
        PorticoTest::TearDown();
    }

    // Searches the whole log text, so an EXPECT_FALSE on it covers everything logged there up to
    // that moment.
    bool Contains(const std::string& text) const { return Log().find(text) != std::string::npos; }

    const TProcWebBrowserEventEx noEvent{nullptr, nullptr};
};

// A host's value buffer, pre-filled so that an untouched one shows.
struct ValueBuffer {
    std::vector<char> bytes = std::vector<char>(kControlParamsBufferSize, '#');
    // strnlen keeps the read inside the buffer even when no terminator was written.
    std::string Text() const { return std::string(bytes.data(), strnlen(bytes.data(), bytes.size())); }
    // Writing an empty string would already replace the first '#' with the terminator, so it
    // counts as a change.
    bool Untouched() const { return bytes[0] == '#' && bytes[1] == '#'; }
};

}  // namespace

TEST_F(ExportsTest, InitMainFormBeforeInitWebCoreCreatesNothing) {
    EXPECT_EQ(InitMainForm(1, nullptr, noEvent, nullptr), 0u);
    EXPECT_EQ(ui::Application().MainForm(), nullptr);
    EXPECT_FALSE(Contains("当前进程"));
}

TEST_F(ExportsTest, InitWebCoreGathersTheSettingsOnce) {
    ASSERT_EQ(InitWebCore(0, 0, 0, R"j({"apptitle":"First","version":"1.0"})j"), 1);
    EXPECT_EQ(GetPortico().ControlParams.sGlobalTitle, "First");
    EXPECT_TRUE(GetPortico().FbWebCoreStarted);
    EXPECT_FALSE(ui::Application().ShowMainForm);
    // Without a display the engine cannot start: the IE stand-in takes over, the published engine
    // is the configured one.
    EXPECT_FALSE(GetPortico().ControlParams.gIsUseCef);
    EXPECT_EQ(Published("System", "Core"), "CEF");

    // The second call also answers 1 but its text is ignored: 1 says that the core is started, not
    // that these settings were taken.
    EXPECT_EQ(InitWebCore(0, 0, 0, R"j({"apptitle":"Second"})j"), 1);
    EXPECT_EQ(GetPortico().ControlParams.sGlobalTitle, "First");
    EXPECT_EQ(Published("System", "Title"), "First");
}

TEST_F(ExportsTest, InitWebCoreWithoutTextReadsTheManifestFile) {
    PutManifestFile("MainFest.cfg", R"j({"apptitle":"from file"})j");
    ASSERT_EQ(InitWebCore(0, 0, 0, nullptr), 1);
    EXPECT_EQ(GetPortico().ControlParams.sGlobalTitle, "from file");
}

TEST_F(ExportsTest, InitWebCoreWithABadManifestEndsTheProcess) {
    // Run in a child because the call does not return; the parent compares the exit code and the
    // message box text.
    ChildResult r = RunInChild([] { InitWebCore(0, 0, 0, "{oops"); });
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.boxes, kMainFestBox);
}

TEST_F(ExportsTest, ApplicationHandleOnlyWhenGiven) {
    HWND own = ui::Application().AppHandle();
    // The 77 passed here changes neither the application handle nor FMainInstance; InitApplication
    // below is what sets them. It replaces the handle on each call and returns it, and empties the
    // title, but keeps the first instance: 5 stays when 6 follows.
    ASSERT_EQ(InitWebCore(0, 0, 77, "{}"), 1);
    EXPECT_EQ(ui::Application().AppHandle(), own);
    EXPECT_EQ(GetPortico().FMainInstance, 0u);

    ui::Application().SetTitle("host");
    EXPECT_EQ(InitApplication(4242, 5), 4242u);
    EXPECT_EQ(ui::Application().AppHandle(), 4242u);
    EXPECT_EQ(ui::Application().Title(), "");
    EXPECT_EQ(InitApplication(4243, 6), 4243u);
    EXPECT_EQ(GetPortico().FMainInstance, 5u);  // set once
}

TEST_F(ExportsTest, ContextRegistry) {
    int host = 0, other = 0;
    EXPECT_EQ(GetContext("MivoContext"), nullptr);
    // The two functions answer in opposite ways: RegContext gives 1 when it registers and 0 when
    // the name is taken, UnRegContext gives 0 when it removes and 1 when the pointer is not the
    // registered one. The refused calls leave the first pointer in place.
    EXPECT_EQ(RegContext("MivoContext", &host), 1);
    EXPECT_EQ(RegContext("MivoContext", &other), 0);
    EXPECT_EQ(GetContext("MivoContext"), &host);
    EXPECT_EQ(UnRegContext("MivoContext", &other), 1);
    EXPECT_EQ(UnRegContext("MivoContext", &host), 0);
    EXPECT_EQ(GetContext("MivoContext"), nullptr);
}

TEST_F(ExportsTest, ControlParamsFailureAnswersAndDefaults) {
    ValueBuffer buf;
    // An unknown configuration fails without touching the buffer, not even to store the default.
    // Once SetControlParams has made it, a missing key succeeds with the default, and a null
    // default reads as an empty string.
    EXPECT_EQ(GetControlParams("Never", "S", "K", "d", buf.bytes.data()), 0);
    EXPECT_TRUE(buf.Untouched());

    EXPECT_EQ(SetControlParams("Never", "S", "K", "值"), 1);  // made in memory
    EXPECT_EQ(GetControlParams("Never", "S", "K", "d", buf.bytes.data()), 1);
    EXPECT_EQ(buf.Text(), "值");
    EXPECT_EQ(GetControlParams("Never", "S", "Missing", "d", buf.bytes.data()), 1);
    EXPECT_EQ(buf.Text(), "d");
    EXPECT_EQ(GetControlParams("Never", "S", "Missing", nullptr, buf.bytes.data()), 1);
    EXPECT_EQ(buf.Text(), "");
    EXPECT_EQ(GetControlParams("Never", "S", "K", "d", nullptr), 0);

    // A configuration that refuses the value: an INI key cannot hold "=".
    ASSERT_TRUE(GetConfigsManage().AppendConfig("Ini", dir / "x.ini"));
    EXPECT_EQ(SetControlParams("Ini", "S", "a=b", "v"), 0);
    EXPECT_EQ(SetControlParams("Ini", "S", "ok", "v"), 1);
    EXPECT_EQ(GetControlParams("Ini", "S", "ok", "", buf.bytes.data()), 1);
    EXPECT_EQ(buf.Text(), "v");
}

TEST_F(ExportsTest, LongValueIsCutToTheBuffer) {
    std::string value = "a" + std::string(kControlParamsBufferSize, 'x');
    // With a buffer of N bytes, the value has N + 1 and the 3-byte character takes the places N -
    // 2 to N. N - 1 bytes would fit beside the terminator, but that would keep one third of the
    // character, so the cut moves back to N - 2.
    value.replace(kControlParamsBufferSize - 2, 3, "中");  // a character across the limit
    ASSERT_EQ(SetControlParams("Big", "S", "K", value.c_str()), 1);
    ValueBuffer buf;
    ASSERT_EQ(GetControlParams("Big", "S", "K", "", buf.bytes.data()), 1);
    std::string got = buf.Text();
    EXPECT_EQ(got.size(), kControlParamsBufferSize - 2);
    EXPECT_EQ(got, value.substr(0, kControlParamsBufferSize - 2));
}

TEST_F(ExportsTest, PublishedValuesReadThroughGetControlParams) {
    ASSERT_EQ(InitWebCore(0, 0, 0, R"j({"indexpage":"http://h/i.html","appid":"A1"})j"), 1);
    ValueBuffer buf;
    struct Case {
        const char* section;
        const char* key;
        // "ver" is published as empty, and that empty value wins over the host's default. "Root"
        // is not published, so the default comes back.
        const char* value;
    } cases[] = {{"System", "IndexPage", "http://h/i.html"}, {"System", "AppID", "A1"}, {"System", "ver", ""},
                 {"System", "Root", "host default"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(GetControlParams("Portico", c.section, c.key, "host default", buf.bytes.data()), 1);
        EXPECT_EQ(buf.Text(), c.value);
    }
}

TEST_F(ExportsTest, WindowExportsAnswerWindowsOnceStarted) {
    ASSERT_EQ(InitWebCore(0, 0, 0, "{}"), 1);
    const NativeUInt hub = GetMainHandle();
    ASSERT_NE(hub, 0u);
    EXPECT_EQ(GetMainHandle(), hub);
    EXPECT_EQ(ui::TForm::FromHandle(static_cast<HWND>(hub))->ClassName(), "TMainForm");

    const NativeUInt w = GetWebCoreForm(0, nullptr, 0, "http://h/", noEvent, nullptr);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(ui::TForm::FromHandle(static_cast<HWND>(w))->ClassName(), "TfrmSubBrowser");
    EXPECT_FALSE(Contains("CreateWebCorForm异常"));

    // The modal window answers the result it is given, then goes.
    TIntfPtr<IAppContext> ctx = TIntfPtr<IAppContext>::Adopt(GetAppContext());
    // FormShowModal blocks in its own message loop, so the answer is prepared before the call and
    // given by a timer firing inside that loop. It turns itself off first to post just once; the 7
    // it sends is what FormShowModal returns.
    ui::TTimer answer(nullptr);
    answer.SetInterval(20);
    answer.OnTimer = [&](ui::TComponent*) {
        answer.SetEnabled(false);
        ui::TForm* modal = ui::Screen().ActiveForm();
        ASSERT_NE(modal, nullptr);
        platform::PostMessage(modal->Handle(), 6035, 7, 0);
    };
    EXPECT_EQ(FormShowModal(nullptr, 0, "http://h/", noEvent, ctx.get()), 7);

    const NativeUInt main = InitMainForm(0, nullptr, noEvent, nullptr);
    ASSERT_NE(main, 0u);
    EXPECT_EQ(ui::Application().MainForm(), ui::TForm::FromHandle(static_cast<HWND>(main)));
    EXPECT_TRUE(Contains("启动结束!"));
}

TEST_F(ExportsTest, TheHubMadeBeforeStartUpKeepsItsSize) {
    const NativeUInt hub = GetMainHandle();
    ASSERT_NE(hub, 0u);
    const int width = ui::TForm::FromHandle(static_cast<HWND>(hub))->Width();
    ASSERT_EQ(InitWebCore(0, 0, 0, "{}"), 1);
    EXPECT_EQ(GetMainHandle(), hub);
    EXPECT_EQ(ui::TForm::FromHandle(static_cast<HWND>(hub))->Width(), width);
    // Keeps the comparison above from passing with two widths of 0.
    EXPECT_GT(width, 0);
}

TEST_F(ExportsTest, InitMainFormLogsTheIndexPageWithoutUserInformation) {
    ASSERT_EQ(InitWebCore(0, 0, 0, R"j({"indexpage":"http://user:s3cret@h/i.html"})j"), 1);
    EXPECT_NE(InitMainForm(0, nullptr, noEvent, nullptr), 0u);
    // The leading space matters: it shows that the address is logged with nothing in front of it,
    // so "user:s3cret@" was removed and not merely masked.
    EXPECT_TRUE(Contains(" http://h/i.html"));
    EXPECT_FALSE(Contains("s3cret"));
}

TEST_F(ExportsTest, GetAppContextHandsOverTheOnlyReference) {
    IAppContext* ctx = GetAppContext();
    ASSERT_NE(ctx, nullptr);
    // ControlParams hands over a reference of its own, which Adopt takes without adding one. It is
    // still held when the context is released, and the count of 0 shows that it does not keep the
    // context alive.
    TIntfPtr<IControlParamsInf> params = TIntfPtr<IControlParamsInf>::Adopt(ctx->ControlParams());
    EXPECT_NE(params.get(), nullptr);
    EXPECT_EQ(ctx->Release(), 0);
}

TEST_F(ExportsTest, CallsThatFindNothing) {
    EXPECT_EQ(CallRegisterFun("MessageNotify", nullptr), 0);
    EXPECT_TRUE(Contains("CallRegisterFun 失败，未找目标函数名：MessageNotify"));
    bool canUnload = true;
    EXPECT_FALSE(NativeLoadResource(nullptr, nullptr, nullptr, canUnload));
    EXPECT_FALSE(NativeResourceRequire(nullptr, nullptr, nullptr));
    // A null list, an empty one and a named entry are all answered with 0.
    for (auto [names, type] : {std::pair<const char*, int>{nullptr, -1}, {"", 0}, {"Deskshell", 3}})
        EXPECT_EQ(UpdateApp(names, type), 0);
}

namespace {

struct UpdateInfo {
    std::vector<char> code = std::vector<char>(kUpdateRequestBufferSize, '#');
    std::vector<char> list = std::vector<char>(kUpdateRequestBufferSize, '#');
    std::vector<char> tax = std::vector<char>(kUpdateRequestBufferSize, '#');

    // The function takes the address of each buffer pointer, hence the local copies. The three
    // buffers belong to this object, so threads with an UpdateInfo each do not share any.
    void Ask() {
        char* c = code.data();
        char* l = list.data();
        char* t = tax.data();
        GetUpdateRequestInfo(&c, &l, &t, 0);
    }
    static std::string Text(const std::vector<char>& b) { return std::string(b.data(), strnlen(b.data(), b.size())); }
};

}  // namespace

TEST_F(ExportsTest, UpdateRequestInfoInAProcessThatNeverStarted) {
    PutManifestFile("MainFest.cfg", R"j({"productcode":"P9","version":"2.0","areacode":"12345"})j");
    UpdateInfo info;
    info.Ask();
    EXPECT_EQ(UpdateInfo::Text(info.code), "P9");
    EXPECT_EQ(UpdateInfo::Text(info.list), "P9=V2.0");
    // The tax number is a "1" followed by the area code brought to ten digits: "12345" is filled
    // with zeros to 1 + 1234500000.
    EXPECT_EQ(UpdateInfo::Text(info.tax), "11234500000");
    EXPECT_FALSE(GetPortico().FbWebCoreStarted);
}

TEST_F(ExportsTest, UpdateRequestInfoAfterStartUpUsesTheCurrentSettings) {
    ASSERT_EQ(InitWebCore(0, 0, 0, R"j({"productcode":"Live","areacode":"123456789012"})j"), 1);
    // Written after start-up with other values, so that reading the file again would show in the
    // results.
    PutManifestFile("MainFest.cfg", R"j({"productcode":"File","version":"9"})j");
    UpdateInfo info;
    info.Ask();
    EXPECT_EQ(UpdateInfo::Text(info.code), "Live");
    // No version was given, so 0.0.0 stands in for it. The twelve-digit area code is cut to its
    // first ten, giving 1 + 1234567890.
    EXPECT_EQ(UpdateInfo::Text(info.list), "Live=V0.0.0");
    EXPECT_EQ(UpdateInfo::Text(info.tax), "11234567890");
    EXPECT_TRUE(Contains("LoadFromMainFest 跳过"));
}

TEST_F(ExportsTest, UpdateRequestInfoFromManyThreadsReadsTheManifestOnce) {
    PutManifestFile("MainFest.cfg", R"j({"productcode":"P","version":"1","configs":{"C":"/c.cfg"}})j");
    std::vector<UpdateInfo> infos(8);
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start, so the references they hold stay
    // valid. The manifest also names a configuration C, and no failure to load it may be logged
    // whatever the order of the threads.
    for (auto& info : infos) threads.emplace_back([&info] { info.Ask(); });
    for (auto& t : threads) t.join();
    for (auto& info : infos) EXPECT_EQ(UpdateInfo::Text(info.list), "P=V1");
    EXPECT_FALSE(Contains("配置项C加载失败！"));
}

TEST_F(ExportsTest, UpdateRequestInfoBufferFaults) {
    std::string manifest = "{\"productcode\":\"" + std::string(3000, 'p') + "\"}";
    ASSERT_EQ(InitWebCore(0, 0, 0, manifest.c_str()), 1);
    UpdateInfo info;
    info.Ask();
    // The 3000 characters do not fit; the value is cut to leave one byte for the terminator.
    EXPECT_EQ(UpdateInfo::Text(info.code), std::string(kUpdateRequestBufferSize - 1, 'p'));

    // A missing buffer: nothing is written anywhere.
    UpdateInfo none;
    char* c = none.code.data();
    char* t = none.tax.data();
    char* nullBuffer = nullptr;
    // First a pointer to a null buffer, then a null in place of the pointer. The other two buffers
    // are good and must still hold their '#', so the arguments are checked before the first write.
    GetUpdateRequestInfo(&c, &nullBuffer, &t, 0);
    GetUpdateRequestInfo(&c, nullptr, &t, 0);
    EXPECT_EQ(none.code[0], '#');
    EXPECT_EQ(none.tax[0], '#');
}

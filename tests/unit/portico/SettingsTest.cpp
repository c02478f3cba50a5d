/*
 * Checks how LoadSettings builds ControlParams from the defaults, the INI file, the command line
 * and the manifest, where a later source overrides an earlier one. A test writes its INI file
 * first and then calls Gather, which resets the frame and loads it anew, so the INI file on disk
 * carries over from case to case until it is rewritten. Values that are derived last show in
 * ControlParams but not in the published "Portico" section, which the tests read back through
 * Published.
 */
#include "unit/portico/PorticoFixture.h"

namespace {

using Args = std::vector<std::string>;

}  // namespace

TEST_F(PorticoTest, NoSourcesGiveTheDefaultsAndDerivedValues) {
    const TControlParams& cp = Gather().ControlParams;
    const TFormParams& fp = cp.FormParam;
    EXPECT_TRUE(cp.gIsUseCef);
    EXPECT_EQ(cp.aOpenMode, TOpenState::OSInTAB);
    EXPECT_TRUE(cp.bNeedShow);
    EXPECT_FALSE(cp.bIsPreRun);
    EXPECT_FALSE(cp.bInSubProc);
    EXPECT_TRUE(cp.bWhenCloseNeedAsk);
    EXPECT_EQ(cp.iTaskbarICOMode, 1);
    EXPECT_EQ(cp.iRequestTimeOut, 3000u);
    EXPECT_TRUE(fp.bHideHeadBar);
    EXPECT_TRUE(fp.bHideStatusBar);
    EXPECT_FALSE(fp.bHidePageControl);
    EXPECT_EQ(fp.iWidth, 800);
    EXPECT_EQ(fp.iHeight, 600);
    EXPECT_EQ(fp.formPostion, 4);
    EXPECT_TRUE(cp.Browser.EnablePreBuffer);
    EXPECT_FALSE(cp.Browser.EnableDebugLog);
    // Derived after the publication.
    EXPECT_EQ(cp.gsFrameCode, "A01");
    EXPECT_EQ(cp.sGlobalTitle, "Corvane浏览器");
    EXPECT_EQ(cp.version, "0.0.0");
    EXPECT_FALSE(fp.statusInfo.empty());
    // Published empty although version reads "0.0.0" above: the fallback is filled in after the
    // publication. The title behaves in the same way.
    EXPECT_EQ(Published("System", "ver"), "");
    EXPECT_EQ(Published("System", "Title"), "");
    EXPECT_EQ(Published("System", "Core"), "CEF");
    EXPECT_EQ(Published("System", "Debug"), "0");
    // An empty root would hide the readers' own default.
    EXPECT_EQ(Published("System", "Root"), "<none>");
}

TEST_F(PorticoTest, CommandLineForms) {
    // Both values tell whether the INI was read: the prerun cases end with an empty url and title,
    // so loading stopped before it.
    PutIni("url=http://ini/\nTitle=IniTitle\n");
    struct Case {
        // The number of arguments selects the form. One names the engine, a second one "prerun" in
        // either letter case stops early, and three give engine, address and parameters. With
        // four, the address is ignored and the INI's url stays.
        Args args;
        // The engine name is compared exactly: "IE" switches CEF off, while "ie" leaves the
        // default.
        bool cef, preRun, inSubProc, openAlony;
        const char* url;
        const char* params;
        const char* title;  // "IniTitle" shows the INI was read
    } cases[] = {
        {{}, true, false, false, false, "http://ini/", "", "IniTitle"},
        {{"IE"}, false, false, false, false, "http://ini/", "", "IniTitle"},
        {{"ie"}, true, false, false, false, "http://ini/", "", "IniTitle"},
        {{"CEF"}, true, false, false, false, "http://ini/", "", "IniTitle"},
        {{"IE", "prerun"}, false, true, true, false, "", "", ""},
        {{"ie", "PreRun"}, true, true, true, false, "", "", ""},
        {{"IE", "other"}, false, false, false, false, "http://ini/", "", "IniTitle"},
        {{"IE", "http://h/a%20b%41c%20", "Title=T;OpenMode=1"}, false, false, false, true, "http://h/a b%41c ",
         "Title=T;OpenMode=1", "T"},
        {{"CEF", "u", "x", "y"}, true, false, false, false, "http://ini/", "", "IniTitle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const TControlParams& cp = Gather(c.args).ControlParams;
        EXPECT_EQ(cp.gIsUseCef, c.cef);
        EXPECT_EQ(cp.bIsPreRun, c.preRun);
        EXPECT_EQ(cp.bInSubProc, c.inSubProc);
        EXPECT_EQ(cp.bOpenAlony, c.openAlony);
        EXPECT_EQ(cp.surl, c.url);
        EXPECT_EQ(cp.sparams, c.params);
        EXPECT_EQ(cp.sGlobalTitle, c.title);
    }
}

TEST_F(PorticoTest, EngineSubProcessStopsAfterTheDefaults) {
    PutIni("Title=IniTitle\n");
    // The engine starts its own helper processes with such switches. They need the engine choice
    // but none of the program's settings, so the INI title stays unread.
    const TControlParams& cp = Gather({"--type=renderer", "--prefetch:1"}).ControlParams;
    EXPECT_TRUE(GetPortico().IsEngineSubProcess());
    EXPECT_TRUE(cp.gIsUseCef);
    EXPECT_EQ(cp.sGlobalTitle, "");
    // A null section, not an empty one, shows that loading ended before the publication.
    EXPECT_EQ(GetConfigsManage().GetConfig("Portico"), nullptr);
}

TEST_F(PorticoTest, IniCommandLineAndManifestLastOneWins) {
    // The fourth case shows that sources merge key by key: its manifest has only a version, so the
    // title stays "A" from the INI and the product "PB" from the command line.
    struct Case {
        const char* ini;
        Args args;
        const char* manifest;
        const char* title;
        const char* product;
    } cases[] = {
        {"Title=A\nProductCode=PA\n", {}, "", "A", "PA"},
        {"Title=A\nProductCode=PA\n", {"CEF", "u", "Title=B;productCode=PB"}, "", "B", "PB"},
        {"Title=A\nProductCode=PA\n", {"CEF", "u", "Title=B"}, R"j({"apptitle":"C","productcode":"PC"})j", "C", "PC"},
        {"Title=A\n", {"CEF", "u", "productCode=PB"}, R"j({"version":"1"})j", "A", "PB"},
        // An empty value on the command line changes nothing.
        {"Title=A\n", {"CEF", "u", "Title=;productCode="}, "", "A", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini + testing::PrintToString(c.args) + c.manifest);
        // Put truncates the file, so no key of the previous case is left in it.
        PutIni(c.ini);
        const TControlParams& cp = Gather(c.args, c.manifest).ControlParams;
        EXPECT_EQ(cp.sGlobalTitle, c.title);
        EXPECT_EQ(cp.ProductCode, c.product);
    }
}

TEST_F(PorticoTest, EngineChoiceFromIniAndCommandLine) {
    struct Case {
        const char* core;
        // The last case keeps the INI's choice: "ie" is no engine name in that letter case, so
        // Core=1 still selects IE.
        Args args;
        bool cef;
    } cases[] = {
        {"1", {}, false}, {"0", {}, true}, {"1", {"CEF"}, true}, {"0", {"IE"}, false}, {"1", {"ie", "x"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.core) + testing::PrintToString(c.args));
        PutIni(std::string("Core=") + c.core + "\n");
        EXPECT_EQ(Gather(c.args).ControlParams.gIsUseCef, c.cef);
    }
    PutIni("Core=1\n");
    // The manifest is read last, so its "cef" overrides Core=1, and here the lower-case spelling
    // counts.
    EXPECT_EQ(Gather({}, R"j({"core":"cef"})j").ControlParams.gIsUseCef, true);
}

TEST_F(PorticoTest, IniValueKinds) {
    // 258 is 256 + 2, so the byte that is stored holds 2, the tab mode. HideToolBar=7 becomes true
    // because it is not zero, HideBoard=x is no integer and gives false, and the last two Hide
    // keys keep their numbers 5 and 3.
    PutIni("OpenMode=258\nNeedShow=abc\nHideToolBar=7\nHideBoard=x\nHideActionButton=5\nHideWebBoard=3\n"
           "FullScreen=1\nGroup=corvaneclassroom\nCorvaneClassRoomMutex=W\nstatusInfo=S\n");
    const TControlParams& cp = Gather().ControlParams;
    EXPECT_EQ(cp.aOpenMode, TOpenState::OSInTAB);  // stored into one byte
    EXPECT_TRUE(cp.bNeedShow);                     // no integer: the missing value
    EXPECT_TRUE(cp.FormParam.bHideToolBar);
    EXPECT_FALSE(cp.FormParam.bHideBoard);
    EXPECT_EQ(cp.FormParam.bHideActionButton, 5);
    EXPECT_EQ(cp.FormParam.gHideWebBoard, 3);
    EXPECT_TRUE(cp.FormParam.FullScreen);
    EXPECT_TRUE(cp.gUserCorvaneClassRoom);
    EXPECT_TRUE(cp.gUseMutex);
    EXPECT_EQ(cp.FormParam.statusInfo, "S");
}

TEST_F(PorticoTest, HeadAndStatusBarsKeepTheIniValueWhenTheCommandLineLacksThem) {
    struct Case {
        const char* params;
        bool head, status;
    } cases[] = {
        {"Title=T", false, false},
        {"HideHeadBar=true;HideStatusBar=1", true, true},
        {"HideHeadBar=maybe;HideStatusBar=0", true, false},
        {"hideheadbar=FALSE", false, false},
    };
    // Both are false here against a default of true, so a bar that is still false after loading
    // proves that the INI value survived.
    PutIni("HideHeadBar=0\nHideStatusBar=0\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        // For the head bar, "maybe" gives true rather than falling back to the INI's 0, and both
        // the key and the word FALSE match in other letter cases.
        const TFormParams& fp = Gather({"CEF", "u", c.params}).ControlParams.FormParam;
        EXPECT_EQ(fp.bHideHeadBar, c.head);
        EXPECT_EQ(fp.bHideStatusBar, c.status);
    }
    // The one-argument form has no parameter string: the INI values hold.
    EXPECT_FALSE(Gather({"CEF"}).ControlParams.FormParam.bHideHeadBar);
}

TEST_F(PorticoTest, CommandLineKeyConversions) {
    struct Case {
        const char* params;
        TOpenState openMode;
        // NeedShow turns false for the word "False" but stays true for "0", so the two spellings
        // are not interchangeable for this key.
        bool needShow, pageControl;
        // Text that is no number gives 0, as "abc" does, while "3" is kept as a number.
        std::int32_t actionButton;
    } cases[] = {
        {"OpenMode=1;HidePageControl=true", TOpenState::OSNewWindow, true, true, 0},
        // Page control hidden in tab mode opens in the own window.
        {"OpenMode=2;HidePageControl=1", TOpenState::OSInSelf, true, true, 0},
        {"OpenMode=x;HideActionButton=abc", TOpenState::OSInTAB, true, false, 0},
        {"NeedShow=False;HideActionButton=3", TOpenState::OSInTAB, false, false, 3},
        {"NeedShow=0;HidePageControl=no", TOpenState::OSInTAB, true, false, 0},
        {"OpenMode=3", TOpenState::OSAuto, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        const TControlParams& cp = Gather({"CEF", "u", c.params}).ControlParams;
        EXPECT_EQ(cp.aOpenMode, c.openMode);
        EXPECT_EQ(cp.bNeedShow, c.needShow);
        EXPECT_EQ(cp.FormParam.bHidePageControl, c.pageControl);
        EXPECT_EQ(cp.FormParam.bHideActionButton, c.actionButton);
    }
    // A pair is split at "=", so a value writes that sign as "&eq%": "a&eq%b" arrives as "a=b".
    // The given framecode and version also keep the derived fallbacks "A01" and "0.0.0" away.
    const TControlParams& cp = Gather({"CEF", "u", "framecode=B02;group=G;Version=2.1;AreaCode=11;ICO=;statusInfo=a&eq%b"})
                                   .ControlParams;
    EXPECT_EQ(cp.gsFrameCode, "B02");
    EXPECT_EQ(cp.sGroup, "G");
    EXPECT_EQ(cp.version, "2.1");
    EXPECT_EQ(cp.AreaCode, "11");
    EXPECT_EQ(cp.FormParam.statusInfo, "a=b");
}

TEST_F(PorticoTest, PublishesTheSourcesValuesBeforeTheDerivedOnes) {
    Gather({"IE", "u", "Title=T"}, R"j({"appid":"App1","version":"3.2","indexpage":"http://h/i.html","popform":"p",
        "browser":{"enabledebuglog":true}})j");
    EXPECT_EQ(Published("System", "ver"), "3.2");
    EXPECT_EQ(Published("System", "AppID"), "App1");
    EXPECT_EQ(Published("System", "Title"), "T");
    EXPECT_EQ(Published("System", "IndexPage"), "http://h/i.html");
    EXPECT_EQ(Published("System", "PopForm"), "p");
    // The manifest names no core, so the engine from the command line is what gets published.
    EXPECT_EQ(Published("System", "Core"), "IE");
    EXPECT_EQ(Published("System", "Debug"), "1");
    EXPECT_NE(Published("Net", "Mac"), "<none>");
}

TEST_F(PorticoTest, CommandLineIsLogged) {
    Gather({"IE"});
    // Read back from the file named for the current day in the log folder that SetUp assigned.
    std::string log = Log();
    EXPECT_NE(log.find("ParamCount=1"), std::string::npos);
    EXPECT_NE(log.find("进程创建 Params --: "), std::string::npos);
    EXPECT_NE(log.find("当前以IE浏览器模式运行！"), std::string::npos);
}

TEST_F(PorticoTest, LoggedCommandLineLosesTheUserInformation) {
    const TControlParams& cp = Gather({"IE", "http://user:s3cret@h/a", "Title=T"}).ControlParams;
    EXPECT_EQ(cp.surl, "http://user:s3cret@h/a");
    std::string log = Log();
    EXPECT_NE(log.find("http://h/a Title=T"), std::string::npos);
    // Searches the whole log, so the password may not appear in any other line either.
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
}

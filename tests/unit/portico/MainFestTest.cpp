/*
 * Feeds manifest texts through Gather and checks the settings, log lines and message boxes that
 * come out. A manifest is given directly or put into the program folder as a file; its macros are
 * expanded, its configuration files are registered, and values may then be looked up in those.
 * Manifests that end the process run in a child so the test survives them. Some tests go on with
 * the frame or the configurations of an earlier Gather, so the order of steps within them matters.
 */
#include "Hostcore/portico/DynamicParam.h"
#include "unit/portico/PorticoFixture.h"

// The text given directly wins over MainFest.Dat, that over MainFest.cfg, and with none of them
// the built-in title remains. Each case takes away one more source, so the next in line shows.
TEST_F(PorticoTest, ManifestSourcesInOrder) {
    struct Case {
        const char* given;
        const char* dat;
        const char* cfg;
        const char* title;
    } cases[] = {
        {R"j({"apptitle":"given"})j", R"j({"apptitle":"dat"})j", R"j({"apptitle":"cfg"})j", "given"},
        {"", R"j({"apptitle":"dat"})j", R"j({"apptitle":"cfg"})j", "dat"},
        {"", nullptr, R"j({"apptitle":"cfg"})j", "cfg"},
        {"", nullptr, nullptr, "Corvane浏览器"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Files of the case before would otherwise stay: the second case's MainFest.Dat would win
        // in the third.
        std::remove((dir / "MainFest.Dat").c_str());
        std::remove((dir / "MainFest.cfg").c_str());
        if (c.dat) PutManifestFile("MainFest.Dat", c.dat);
        if (c.cfg) PutManifestFile("MainFest.cfg", c.cfg);
        EXPECT_EQ(Gather({}, c.given).ControlParams.sGlobalTitle, c.title);
    }
    EXPECT_NE(Log().find("LoadFromMainFest " + dir.path() + "/"), std::string::npos);
}

TEST_F(PorticoTest, UnreadableManifestShowsTheBoxAndEndsTheProcess) {
    // A null cfgFile means that the faulty text is given directly; the last case gives none, so
    // the file is read.
    struct Case {
        const char* name;
        const char* given;
        const char* cfgFile;
    } cases[] = {
        {"bad text given", "{\"indexpage\": ", nullptr},
        {"not an object", "[1,2]", nullptr},
        {"lenient JSON refused", "{\"a\":1,}", nullptr},
        {"bad MainFest.cfg", "", "{ // comment\n}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.cfgFile) PutManifestFile("MainFest.cfg", c.cfgFile);
        ChildResult r = RunInChild([&] { Gather({}, c.given); });
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(r.boxes, kMainFestBox);
    }
    // A sound manifest runs on to the end.
    ChildResult ok = RunInChild([&] { Gather({}, R"j({"apptitle":"x"})j"); });
    // The faulty MainFest.cfg of the last case is still in the folder. It does no harm because a
    // given text comes first.
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.boxes, "");
}

TEST_F(PorticoTest, VersionUrlFollowsTheExpandedIndexPage) {
    struct Case {
        const char* manifest;
        const char* surl;
        const char* verUrl;
    } cases[] = {
        {R"j({"IndexPage":"http://h/app/index.html"})j", "http://h/app/index.html", "http://h/app/version.txt"},
        {R"j({"indexpage":"http://h/app/page"})j", "http://h/app/page", "http://h/app/version.txt"},
        {R"j({"indexpage":"http://h/app/"})j", "http://h/app/", "http://h/app/version.txt"},
        {R"j({"indexpage":"/index.html"})j", "/index.html", ""},
        {R"j({"indexpage":"index.html"})j", "index.html", ""},
        {R"j({"indexpage":"http://h/$(AreaCode)/i.html","areacode":"13"})j", "http://h/13/i.html",
         "http://h/13/version.txt"},
        {R"j({"macro":{"Host":"http://m"},"indexpage":"$(host)/$(AREACODE)/x/i.html","areacode":"21"})j",
         "http://m/21/x/i.html", "http://m/21/x/version.txt"},
        {R"j({"apptitle":"no page"})j", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest);
        const TControlParams& cp = Gather({}, c.manifest).ControlParams;
        EXPECT_EQ(cp.surl, c.surl);
        EXPECT_EQ(cp.sVerUrl, c.verUrl);
    }
}

TEST_F(PorticoTest, MacroExpansion) {
    // Macro names match without regard to case, so "$(A)" and "$(a)" both give "[b]". "Gone" ends
    // with an empty value, and its reference stays in the title as written.
    TPortico& p = Gather({}, R"j({"macro":{"A":"[$(b)]","B":"b","C":"<$(a)>","Gone":"x","Gone":""},
        "apptitle":"$(A)$(a) $(C) $(Gone) $(appdir)","popform":"$(AreaCode)-$(B)","areacode":"7"})j");
    const std::string appDir = platform::ProgramFolder();
    // A refers to B later in the list: expanded in turn. C refers to A earlier: A's reference
    // was replaced before C's value came in, so it stays.
    EXPECT_EQ(p.ControlParams.sGlobalTitle, "[b][b] <$(a)> $(Gone) " + appDir);
    // The area code is expanded here although its key stands after "popform" in the manifest.
    EXPECT_EQ(p.ControlParams.PopForm, "7-b");
    EXPECT_EQ(p.SetMacroValue("no macros here"), "no macros here");
    EXPECT_EQ(p.SetMacroValue("$(APPDIR)x$(AppDir)"), appDir + "x" + appDir);
    // The area code can be used as a macro because it is entered in the macro list under this
    // name.
    EXPECT_EQ(p.FlstMacro.Value("AreaCode"), "7");
    // Without a "macro" member there is no AppDir entry at all.
    EXPECT_EQ(Gather({}, R"j({"apptitle":"$(AppDir)"})j").ControlParams.sGlobalTitle, "$(AppDir)");
}

TEST_F(PorticoTest, ChainedMacrosStopAtTheBound) {
    // Each macro doubles the next: unbounded, "$(m0)" would grow to 2^34 copies.
    std::string macros;
    for (int i = 0; i < 34; ++i)
        macros += "\"m" + std::to_string(i) + "\":\"$(m" + std::to_string(i + 1) + ")$(m" + std::to_string(i + 1) + ")\",";
    macros += "\"m34\":\"x\"";
    TPortico& p = Gather({}, "{\"macro\":{" + macros + "},\"apptitle\":\"t $(m0)\"}");
    const std::string& title = p.ControlParams.sGlobalTitle;
    EXPECT_LE(title.size(), TPortico::kMacroExpansionLimit);
    // Stopping much too early would be wrong as well. After 17 doublings there are 131072
    // references of six characters, 786432 bytes; one more doubling would pass the bound of
    // 1048576.
    EXPECT_GT(title.size(), TPortico::kMacroExpansionLimit / 4);
    EXPECT_EQ(title.substr(0, 5), "t $(m") << "stopped before the last macros";
    EXPECT_NE(Log().find("宏展开超过1048576字节"), std::string::npos);
    // Expansions within the bound are whole.
    EXPECT_EQ(p.SetMacroValue("$(m30)"), std::string(16, 'x'));
}

TEST_F(PorticoTest, ManifestKeys) {
    // Numbers and switches are given partly as JSON values and partly as text, and some of them
    // are unusable; the checks below show which forms count and what remains otherwise.
    const TControlParams& cp = Gather({}, R"j({
        "appid":"id","core":"Cef","version":"1.2","installtype":3,"taskbaricomode":"x",
        "minformautohide":1,"whencloseneedask":"FALSE",
        "browser":{"EnablePreBuffer":false,"cache_path":"/c","enabledebuglog":"true","remote_debugging_port":"9",
                   "popupmenus":["刷新=1","分隔线"],"autotestcnt":2,"closedelay":5},
        "form":{"hidepagecontrol":"TRUE","hidetoolbar":true,"hideactionbutton":"4","openmode":"2","hideheadbar":"no",
                "hidestatusbar":"true","form_width":"abc","form_height":700,"fixed":"1","min_width":300,
                "min_height":"200","fullscreen":"true","subformfullscreen":false},
        "offlineset":{"requesttimeout":500,"bufferdir":"","HOSTSET":{"one":"http://a/","two":"http://b/"}}})j")
                                   .ControlParams;
    EXPECT_EQ(cp.AppID, "id");
    EXPECT_TRUE(cp.gIsUseCef);
    EXPECT_EQ(cp.version, "1.2");
    EXPECT_EQ(cp.installType, 3);
    // "x" is no number, and the mode comes out as 1.
    EXPECT_EQ(cp.iTaskbarICOMode, 1);
    EXPECT_FALSE(cp.bMinFormAutoHide);  // the number 1 is not "true"
    // The text "FALSE" counts as false whatever its case.
    EXPECT_FALSE(cp.bWhenCloseNeedAsk);
    EXPECT_FALSE(cp.Browser.EnablePreBuffer);
    EXPECT_EQ(cp.Browser.cache_path, "/c");
    EXPECT_TRUE(cp.Browser.EnableDebugLog);
    // The key also turns on the global log switch, not just the browser's own field.
    EXPECT_TRUE(LogEnabled);
    EXPECT_EQ(cp.Browser.remote_debugging_port, 9);
    EXPECT_EQ(cp.lstPopupMenus, (std::vector<std::string>{"刷新=1", "分隔线"}));
    EXPECT_EQ(cp.Browser.AutoTestCnt, 2);
    EXPECT_EQ(cp.Browser.CloseDelay, 5);
    const TFormParams& f = cp.FormParam;
    EXPECT_TRUE(f.bHidePageControl);
    EXPECT_TRUE(f.bHideToolBar);
    EXPECT_EQ(f.bHideActionButton, 4);
    EXPECT_EQ(cp.aOpenMode, TOpenState::OSInSelf);  // page control hidden in tab mode
    // "no" is not "true", so it reads as false.
    EXPECT_FALSE(f.bHideHeadBar);
    EXPECT_TRUE(f.bHideStatusBar);
    // "abc" is no number, so the width is 800, while the height beside it is taken as given. A
    // number in text form, such as min_height "200", is accepted.
    EXPECT_EQ(f.iWidth, 800);
    EXPECT_EQ(f.iHeight, 700);
    EXPECT_TRUE(f.bFixed);
    EXPECT_EQ(f.iMinWidth, 300);
    EXPECT_EQ(f.iMinHeight, 200);
    EXPECT_TRUE(f.FullScreen);
    EXPECT_FALSE(f.SubFormFullScreen);
    EXPECT_EQ(cp.iRequestTimeOut, 500u);
    // An empty "bufferdir" gives the DataBuffer folder under the program's own, with a slash at
    // the end.
    EXPECT_EQ(cp.BufferDir, dir.path() + "/DataBuffer/");
    // Stops the test here if the list is short, since the next line reads its first entry.
    ASSERT_EQ(GetPortico().FlstOffLineHost.Count(), 2);
    EXPECT_EQ(GetPortico().FlstOffLineHost.Items()[0], (TNameValueList::TPair{"one", "http://a/"}));
}

TEST_F(PorticoTest, ManifestValuesThatLeaveSettingsAlone) {
    TPortico& p = Gather({}, R"j({"browser":{"popupmenus":["a"]},"offlineset":{"bufferdir":"/buf"}})j");
    // The closing slash is added when the manifest leaves it out.
    EXPECT_EQ(p.ControlParams.BufferDir, "/buf/");
    // A second manifest on the same frame: a string is no menu list, no "BufferDir" keeps it.
    p.ParseMainFest(*cvjson::Parse(R"j({"browser":{"popupmenus":"b"},"offlineset":{"requesttimeout":1}})j"));
    EXPECT_EQ(p.ControlParams.lstPopupMenus, (std::vector<std::string>{"a"}));
    // A missing key keeps the folder set before, unlike an empty one, which selects DataBuffer.
    EXPECT_EQ(p.ControlParams.BufferDir, "/buf/");
}

TEST_F(PorticoTest, ConfigsAndDynamicParameters) {
    Put(dir / "dync.cfg", R"j({"AppCenter":{"ProductCode":"P-77","Area":"33"}})j");
    // The steps build on each other: "Here" must be known before the path of the configuration is
    // expanded, and the configuration must be registered before the product code is looked up.
    // "DyncConfig,AppCenter,ProductCode" names the configuration, the section and the key, which
    // leads to "P-77".
    TPortico& p = Gather({}, R"j({"macro":{"Here":")j" + dir.path() + R"j("},
        "configs":{"DyncConfig":"$(Here)/dync.cfg"},
        "productcode":"DyncConfig,AppCenter,ProductCode","areacode":"DyncConfig, AppCenter, Area"})j");
    EXPECT_EQ(p.ControlParams.ProductCode, "P-77");
    EXPECT_EQ(p.ControlParams.AreaCode, "33");

    // A null log means that no message is looked for.
    struct Case {
        const char* text;
        const char* value;
        const char* log;
    } cases[] = {
        {"DyncConfig,AppCenter,ProductCode", "P-77", nullptr},
        {" DyncConfig ,\tAppCenter , ProductCode ", "P-77", nullptr},
        {"DyncConfig,AppCenter,Missing", "def", nullptr},
        {"\"DyncConfig\",\"App\"\"Center\",ProductCode", "P-77", nullptr},
        {"DyncConfig,AppCenter", "", "获取动态参数DyncConfig,AppCenter异常：参数必须是三项"},
        {"a,b,c,d", "", "获取动态参数a,b,c,d异常：参数必须是三项"},
        {"Nowhere,AppCenter,ProductCode", "", "获取动态参数Nowhere,AppCenter,ProductCode异常：未找到配置项Nowhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The default "def" is used only when the configuration is found but the key is not. A
        // wrong number of parts or an unknown configuration gives an empty text and a log line.
        // Blanks around the parts are dropped, and the quoted "App""Center" still finds AppCenter.
        EXPECT_EQ(GetDynamicParam(c.text, "def", ','), c.value);
        if (c.log) {
            EXPECT_NE(Log().find(c.log), std::string::npos);
        }
    }

    // A name registered before is refused and logged; the rest goes on.
    Gather({}, R"j({"configs":{"DyncConfig":"/other.cfg"},"apptitle":"on"})j");
    EXPECT_NE(Log().find("配置项DyncConfig加载失败！"), std::string::npos);
    EXPECT_EQ(GetPortico().ControlParams.sGlobalTitle, "on");
    // The first registration outlives the second Gather and keeps its path, with "$(Here)" already
    // expanded.
    EXPECT_EQ(GetConfigsManage().GetConfig("DyncConfig")->CfgFile(), dir.path() + "/dync.cfg");
}

TEST_F(PorticoTest, ConfigurationValuesSeeTheManifestMacros) {
    // The macro stands in the configuration file itself, not in the manifest, and is expanded by
    // the time the value is read: "$(Root)/x" comes back as "/r/x".
    Put(dir / "vals.cfg", R"j({"S":{"K":"$(Root)/x"}})j");
    Gather({}, R"j({"macro":{"Root":"/r"},"configs":{"Vals":")j" + dir.path() + R"j(/vals.cfg"}})j");
    EXPECT_EQ(GetConfigsManage().GetConfig("Vals")->GetParamsValue("S", "K", ""), "/r/x");
}

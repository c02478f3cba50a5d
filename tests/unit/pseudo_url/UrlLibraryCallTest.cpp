#include <dlfcn.h>

#include <filesystem>

#include "Hostcore/browser/UrlLibraryCall.h"
#include "PseudoUrlFixture.h"

namespace {

class UrlLibraryCall : public PseudoUrlTest {
protected:
    void SetUp() override {
        PseudoUrlTest::SetUp();
        built = platform::ProgramFolder() + "fixtures/dll_call/";
        // Only the folder is made; the program file named on the next line is never created here.
        // Place needs the folder to exist, because copy_file creates no directories and throws.
        platform::ForceDirectories(dir / "app/bin");
        platform::SetHostProgramPath(dir / "app/bin/Deskshell");
    }
    void TearDown() override {
        ::unsetenv("CORVANE_HOST_PROGRAM");
        PseudoUrlTest::TearDown();
    }
    void Place(const std::string& library, const std::string& folder) {
        std::filesystem::copy_file(built + library, dir / (folder + "/" + library),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The scripts the calls ran in the page.
    std::vector<std::string> Scripts() const {
        std::vector<std::string> js;
        for (const std::string& c : fake->calls)
            if (c.rfind("js:", 0) == 0) js.push_back(c.substr(3));
        return js;
    }
    // How many answers the placed library got back, through its own export.
    int Frees(const std::string& path) {
        // RTLD_NOLOAD yields a handle only if the library is already loaded, so the count comes
        // from the instance that served the calls. A fresh load would start its own count. The
        // result -1 means not loaded or no such export, which keeps it apart from a count of 0.
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!h) return -1;
        auto frees = reinterpret_cast<int (*)()>(dlsym(h, "Frees"));
        const int n = frees ? frees() : -1;
        // Gives back the reference taken by dlopen above, which counts even with RTLD_NOLOAD.
        dlclose(h);
        return n;
    }

    std::string built;
};

TEST_F(UrlLibraryCall, ItemsOfTheAddress) {
    const struct {
        const char* rest;
        std::vector<std::string> items;
    } cases[] = {
        {"ext.dll/Run/a/b", {"ext.dll", "Run", "a", "b"}},
        {"/ext.dll//Run/", {"ext.dll", "Run"}},
        {"ext.dll Run\ta\x01" "b", {"ext.dll", "Run", "a", "b"}},
        {"ext.dll/Run/\"a b\" c", {"ext.dll", "Run", "a b", "c"}},
        {"ext.dll/Run/\"say \"\"hi\"\"\"", {"ext.dll", "Run", "say \"hi\""}},
        // "/" parts items also inside quotes.
        {"ext.dll/Run/\"a/b\"", {"ext.dll", "Run", "a", "b\""}},
        {"", {}},
    };
    // Separators are "/", blanks and control characters, and runs of them yield no empty items. A
    // doubled quote inside quotes stands for one quote.
    for (const auto& c : cases) EXPECT_EQ(SplitLibraryCallItems(c.rest), c.items) << c.rest;
}

TEST_F(UrlLibraryCall, CallsTheExportAndRunsItsAnswerOnlyOnSuccess) {
    TMyBrowser* view = OpenView("file:///tmp/index.html");
    Place("libUrlCall.so", "app/bin");
    Place("libUrlCallNoFree.so", "app/bin");
    const struct {
        const char* url;
        std::vector<std::string> scripts;
    } cases[] = {
        {"corvane://DLL/UrlCall.dll/Run/a/b", {"ran(2:a|b)"}},
        {"corvane://dll//UrlCall.dll//Run", {"ran(0:)"}},
        {"corvane://DLL/UrlCall.dll/Run/\"x y\" 中文", {"ran(2:x y|中文)"}},
        {"corvane://DLL/libUrlCall.so/Run/z", {"ran(1:z)"}},
        {"corvane://DLL/UrlCall.dll", {}},
        {"corvane://DLL/UrlCall.dll/Missing/a", {}},
        {"corvane://DLL/UrlCall.dll/Refuse", {}},
        {"corvane://DLL/UrlCall.dll/Silent", {}},
        // No way to give the answer back: not called at all.
        {"corvane://DLL/UrlCallNoFree.dll/Run/a", {}},
        {"corvane://DLL/Absent.dll/Run", {}},
    };
    for (const auto& c : cases) {
        // Scripts reads the whole record, so entries of the previous case must go first.
        fake->calls.clear();
        EXPECT_TRUE(Navigate(*view, c.url)) << c.url;
        EXPECT_EQ(Scripts(), c.scripts) << c.url;
    }
    // Every answer went back to the library, also the refused one.
    EXPECT_EQ(Frees(dir / "app/bin/libUrlCall.so"), 5);
}

TEST_F(UrlLibraryCall, LibrariesComeOnlyFromTheProgramsFolderOrTheOneAbove) {
    TMyBrowser* view = OpenView("file:///tmp/index.html");
    Place("libUrlCall.so", "app");  // above the program's folder
    EXPECT_EQ(LibraryCallPath("UrlCall.dll"), dir / "app/libUrlCall.so");
    EXPECT_TRUE(Navigate(*view, "corvane://DLL/UrlCall.dll/Run/up"));
    EXPECT_EQ(Scripts(), std::vector<std::string>{"ran(1:up)"});

    // Names that would reach elsewhere are refused before any file is looked at.
    Place("libUrlCall.so", ".");
    // One copy now lies in app and one two levels above the program, so "../UrlCall.dll" has a
    // real file to hit and an empty result comes from the name.
    platform::ForceDirectories(dir / "app/bin/sub");
    for (const char* name : {"..\\UrlCall.dll", "../UrlCall.dll", "..", "C:UrlCall.dll", "sub\\UrlCall.dll", ""})
        EXPECT_EQ(LibraryCallPath(name), "") << name;
    fake->calls.clear();
    EXPECT_TRUE(Navigate(*view, "corvane://DLL/..\\x.dll/Run"));
    EXPECT_TRUE(Navigate(*view, "corvane://DLL/..%2F..%2FUrlCall.dll/Run"));
    EXPECT_TRUE(Scripts().empty());

    // From a page that is not trusted, nothing is called.
    delete window;
    window = nullptr;
    view = OpenView("http://foreign.example/");
    // The copy in app is still there and the same form of address ran above, so only the page's
    // origin makes the difference.
    EXPECT_TRUE(Navigate(*view, "corvane://DLL/UrlCall.dll/Run/x"));
    EXPECT_TRUE(Scripts().empty());
}

}  // namespace

#include <dlfcn.h>
#include <filesystem>
#include <thread>

#include "Hostcore/native/NativeSchemeState.h"
#include "platform/CodePage.h"
#include "platform/MessageLoop.h"
#include "unit/native_scheme/NativeSchemeFixture.h"
#include "platform/ui/FileDialogs.h"

namespace {

const char* kPlugin = "public/tools/libT.so";
const char* kPluginUrl = "native://public/tools/T.dll/";

// Whether the copy under the root is loaded in this process now.
bool Loaded(const std::string& path) {
    // RTLD_NOLOAD only asks and never loads. If the library is present, the handle adds a
    // reference, which has to be given back or the question itself would keep the library loaded.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

std::string SessionText(const char* key) {
    TIntfPtr<IWebSession> s = TIntfPtr<IWebSession>::Adopt(NativeCommonSession());
    // The marker separates a key that is not there from one with an empty text, which is what a
    // cancelled dialog leaves.
    return s->Find(platform::Utf8ToUtf16(key)) ? platform::Utf16ToUtf8(s->GetEnumerate(platform::Utf8ToUtf16(key))) : "<none>";
}

}  // namespace

class NativePluginCall : public NativeScheme {
protected:
    // The base set-up comes first, as the copy goes into the root that the base class manages.
    void SetUp() override {
        NativeScheme::SetUp();
        CopyLibrary(NATIVE_TEST_PLUGIN, kPlugin);
    }
    std::string Lib() const { return Place(kPlugin); }
};

TEST_F(NativePluginCall, AnswersAndFailures) {
    Write("public/bad.so.txt", "");
    // Plain text under a library name makes the load itself fail, while libplain.so loads but has
    // no entry to call.
    Write("public/libbad.so", "not a library at all");
    CopyLibrary(NATIVE_NO_ENTRY_LIBRARY, "public/libplain.so");
    const std::string lib = Lib();
    // An empty text means that the text is not compared. That is needed for bad.dll, whose message
    // ends in the loader's own words.
    struct Case { std::string url, method; int status; std::string text; } cases[] = {
        {kPluginUrl + std::string("Plain"), "Hello", 200, "OK"},
        {kPluginUrl + std::string("plain?x=1"), "HELLO", 200, "OK"},
        {kPluginUrl + std::string("Single"), "Next", 200, "OK"},  // no status set: made 200
        {kPluginUrl + std::string("Nope"), "Hello", 404, "[Nope] not found!"},
        {kPluginUrl + std::string("Plain"), "Bogus", 404, "[Plain] not found [Bogus] method!"},
        {kPluginUrl + std::string("Thrower"), "Plain", 500, "server error: boom"},
        {kPluginUrl + std::string("Thrower"), "Odd", 500, "server error!"},
        {kPluginUrl + std::string("InCaller"), "Fail", 500, "server error: caller failed"},
        {"native://public/tools/T.dll", "nrequire", 200, "OK"},
        {"native://public/bad.dll/X", "GET", 500, ""},
        {"native://public/plain.dll/X", "GET", 500,
         "server error: plugin [" + Place("public/libplain.so") + "] does not have export api: NativeLoadResource."},
        {"native://public/none.dll/X", "GET", 404, "Not found!"},
    };
    for (const Case& c : cases) {
        TFetched f = Fetch(c.url, c.method);
        EXPECT_EQ(f.status, c.status) << c.url << " " << c.method;
        if (!c.text.empty()) EXPECT_EQ(f.text, c.text) << c.url << " " << c.method;
    }
    TFetched bad = Fetch("native://public/bad.dll/X", "GET");
    // rfind with start position 0 can match only at the beginning, so this checks the fixed front
    // part of the message.
    EXPECT_EQ(bad.text.rfind("server error: plugin [" + Place("public/libbad.so") + "] load failed:", 0), 0u) << bad.text;
    // The glue script's method name is matched without regard to letter case, as the names of a
    // plug-in's methods are.
    TFetched glue = Fetch("native://public/tools/T.dll", "NRequire");
    EXPECT_EQ(glue.mime, "application/javascript");
    EXPECT_NE(glue.body.find("native.require(\"native://public/tools/T.dll\")"), std::string::npos) << glue.body;
    // A library without a sub-path is a file like any other.
    TFetched bytes = Fetch("native://public/tools/T.dll", "GET");
    EXPECT_EQ(bytes.mime, "application/nativecode");
    // An ELF file begins with the byte 0x7F and then these three letters, so this shows that the
    // file's own content was sent.
    EXPECT_EQ(bytes.body.substr(1, 3), "ELF");
    // A failed load leaves nothing behind: the next request tries again.
    CopyLibrary(NATIVE_TEST_PLUGIN, "public/libbad.so");
    // The same URL that failed above now succeeds, because a working library has replaced the text
    // file under that name.
    EXPECT_EQ(Fetch("native://public/bad.dll/Plain", "Hello").status, 200);
}

TEST_F(NativePluginCall, MethodsRunWhereTheirClassAsksAndSeeTheRequest) {
    // The test's thread is the main thread here, and the hash has the same form as the plug-in's
    // thread header.
    const std::string main = std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id()));
    TFetched onMain = Fetch(kPluginUrl + std::string("Plain"), "Hello");
    EXPECT_EQ(onMain.Header("thread"), main);
    EXPECT_EQ(onMain.Header("zeroed"), "yes");
    TFetched inCaller = Fetch(kPluginUrl + std::string("InCaller"), "Where");
    EXPECT_NE(inCaller.Header("thread"), main);  // the scheme's own plug-in thread
    // %25 stands for a percent sign, so %2541 decoded once is %41; a second decoding would turn it
    // into A.
    TFetched first = Fetch(kPluginUrl + std::string("Host?v=%2541"), "Session");
    TFetched second = Fetch(kPluginUrl + std::string("Host?v=2"), "Session");
    EXPECT_EQ(first.Header("count"), "1");
    EXPECT_EQ(second.Header("count"), "2");  // the library's own session lives on
    EXPECT_EQ(first.Header("valid"), "yes");
}

TEST_F(NativePluginCall, LibrariesStayLoadedOnlyWhileTheyAskTo) {
    EXPECT_FALSE(Loaded(Lib()));
    // NOLOAD found nothing before this, so the request itself must have loaded the library.
    Fetch(kPluginUrl + std::string("Plain"), "Hello");  // reports CanUnload false
    EXPECT_TRUE(Loaded(Lib()));
    Fetch(kPluginUrl + std::string("Plain"), "AllowUnload");  // reports true: unloaded after the call
    EXPECT_FALSE(Loaded(Lib()));
    TFetched counts = Fetch(kPluginUrl + std::string("Plain"), "Counts");  // a fresh copy of the library
    // The counters live in the library and start again with a new load. Had the old copy stayed,
    // the objects of the two earlier calls would be counted too.
    EXPECT_EQ(counts.Header("made"), "1");
    EXPECT_TRUE(Loaded(Lib()));
    Fetch(kPluginUrl + std::string("Plain"), "AllowUnload");
    // AllowUnload has just removed the library, so this loads it again and creates the singleton.
    // The following Hello must not undo its hold.
    Fetch(kPluginUrl + std::string("Single"), "Next");  // a singleton keeps it
    Fetch(kPluginUrl + std::string("Plain"), "Hello");
    EXPECT_TRUE(Loaded(Lib()));
    // Shutting down the scheme releases even a library that a singleton has kept.
    DoneNativeScheme();
    EXPECT_FALSE(Loaded(Lib()));
}

TEST_F(NativePluginCall, UntrustedPagesCannotCallLibraries) {
    TFetchOptions o;
    o.method = "Hello";
    // The referer names an outside page as the origin of the request, and that alone turns the
    // same calls into 403.
    o.referer = "https://ads.example/frame.html";
    EXPECT_EQ(Fetch(kPluginUrl + std::string("Plain"), o).status, 403);
    o.method = "nrequire";
    EXPECT_EQ(Fetch("native://public/tools/T.dll", o).status, 403);
    // The refusal comes before the load, so none of the library's code has run.
    EXPECT_FALSE(Loaded(Lib()));
    o.method = "GET";  // the file itself is no call
    EXPECT_EQ(Fetch("native://public/tools/T.dll", o).status, 200);
}

TEST_F(NativePluginCall, SubRequestsFollowRedirectsUpToABound) {
    Write("public/tools/second.txt", "second");
    const std::string self = kPluginUrl + std::string("Host");
    // The inner address has its own ? and &, so it goes through UrlOf before it becomes the value
    // of the outer url parameter.
    auto redirect = [](const char* status) {
        return "method=Redirect&url=" + UrlOf("native://public/tools/T.dll/Host?to=native://public/tools/second.txt&status=" +
                                              std::string(status));
    };
    // Each query tells the plug-in's Fetch method which sub-request to make. With status 302 the
    // library first answers with a redirect to second.txt, and the follow-up returns 200 and
    // "second". A 307 is not followed and comes back as it is.
    struct Case { std::string query; int status; std::string text, body; } cases[] = {
        // Relative to the request's last path part: into the library again, with that sub-path.
        {"url=img/x.png&relative=1", 404, "[img/x.png] not found!", ""},
        {"url=native://public/tools/second.txt", 200, "OK", "second"},
        {redirect("302"), 200, "OK", "second"},
        {redirect("301"), 200, "OK", "second"},
        {redirect("307"), 307, "redirect", ""},
        {"url=native://public/tools/missing.txt", 404, "Not found!", ""},
        // A redirect to itself ends after the bound with the last redirect as it came.
        {"method=Redirect&url=" + UrlOf("native://public/tools/T.dll/Host?to=self&status=302"), 302, "redirect", ""},
    };
    for (const Case& c : cases) {
        // The plug-in passes on what its sub-request received, so status, text and body here
        // describe the inner answer.
        TFetched f = Fetch(self + "?" + c.query, "Fetch");
        EXPECT_EQ(f.status, c.status) << c.query;
        EXPECT_EQ(f.text, c.text) << c.query;
        EXPECT_EQ(f.body, c.body) << c.query;
    }
}

TEST_F(NativePluginCall, DialogCallbackKeepsItsLibraryUntilItHasRun) {
    // Declared before the handler, which refers to it and is called later from the message loop.
    std::vector<ui::TFileDialogOptions> asked;
    ui::SetFileDialogAnswer([&](const ui::TFileDialogOptions& o) {
        asked.push_back(o);
        return std::vector<std::string>{"/tmp/a.txt", "/tmp/b.txt"};
    });
    TFetchOptions o;
    o.method = "Open";
    o.sync = true;  // on this thread: the dialog waits until the loop below runs
    // The types are split at the semicolons and the empty part is dropped, which leaves the two
    // filters checked below.
    TFetched f = Fetch(kPluginUrl + std::string("Host?types=.txt;;text/plain"), o);
    EXPECT_EQ(f.status, 200);
    // The call reported CanUnload, but the dialog's callback is still out: the library stays.
    EXPECT_TRUE(Loaded(Lib()));
    // Stops as soon as the callback has stored its text. The limit of 100 rounds turns a callback
    // that never comes into a failed check instead of a hang.
    for (int i = 0; i < 100 && SessionText("dialog") == "<none>"; ++i) platform::ProcessPendingMessages();
    EXPECT_FALSE(Loaded(Lib()));
    EXPECT_EQ(SessionText("dialog"), "/tmp/a.txt;/tmp/b.txt");
    // An assertion and not an expectation, because the next lines read the first element.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Mode, ui::TFileDialogMode::fdOpen);
    EXPECT_EQ(asked[0].Title, "Pick");
    EXPECT_EQ(asked[0].DefaultName, "a.txt");
    EXPECT_EQ(asked[0].Filters, (std::vector<std::string>{".txt", "text/plain"}));
    // Cancelled: the callback hears an empty text.
    ui::SetFileDialogAnswer([](const ui::TFileDialogOptions&) { return std::vector<std::string>{}; });
    Fetch(kPluginUrl + std::string("Host?types=.txt"), o);
    TIntfPtr<IWebSession> session = TIntfPtr<IWebSession>::Adopt(NativeCommonSession());
    // The key already holds the first answer, so SessionText cannot tell when the second arrives.
    // The number of entries can: it grows from 1 to 2, and the new one has index 1.
    for (int i = 0; i < 100 && session->GetLength() < 2; ++i) platform::ProcessPendingMessages();
    ASSERT_EQ(session->GetLength(), 2);
    EXPECT_EQ(session->GetValue(1), u"");
    // The handler is set for the process, so it is removed before later requests can meet it.
    ui::SetFileDialogAnswer(nullptr);
    // Without accept types the plug-in's call fails.
    EXPECT_EQ(Fetch(kPluginUrl + std::string("Host?types=;"), "Open").status, 500);
}

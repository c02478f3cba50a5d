// The framework library as the render side of the real engine: the page objects of trusted
// frames, what their calls send, callbacks called back, the synchronous path, views that loaded
// a foreign frame, and the lazy getters for the files of the host's folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "Hostcore/ShareMem.h"
#include "Hostcore/SharedCallData.h"
#include "integration/engine/EngineHarness.h"
#include "platform/FileNames.h"
#include "platform/Modules.h"

using namespace engine;
using namespace enginetest;

namespace {

// One host folder per test program: the web process takes it for its program's folder.
std::string HostFolder() {
    // Runs once and the result is kept. mkdtemp rewrites the pattern in place and returns null on
    // failure, which becomes an empty string that SetUpTestSuite checks for. The slash at the end
    // lets callers append a file name directly.
    static const std::string folder = [] {
        char pattern[] = "/tmp/page-objects-XXXXXX";
        const char* made = mkdtemp(pattern);
        return made ? std::string(made) + "/" : std::string();
    }();
    // Built after `folder` and therefore destroyed before it, so the destructor can still read the
    // path at program exit.
    static const struct TRemove {
        ~TRemove() { if (!folder.empty()) std::filesystem::remove_all(folder); }
    } remove;
    return folder;
}

// Sets the file to the wanted state whatever an earlier test left behind. The name may hold a
// subfolder, as in public/ajax.js, and its folders are made first. Removing a file that is not
// there does no harm.
void PutFile(const std::string& name, bool present) {
    const std::string path = HostFolder() + name;
    if (present) {
        platform::ForceDirectories(platform::ExtractFilePath(path));
        std::ofstream(path) << "x";
    } else {
        std::remove(path.c_str());
    }
}

// A message item as text: s:text, i:n, d:x, b:0/1, null.
std::string Item(const CefRefPtr<ICefListValue>& list, size_t i) {
    switch (list->GetType(i)) {
    case VTYPE_STRING: return "s:" + list->GetString(i);
    case VTYPE_INT: return "i:" + std::to_string(list->GetInt(i));
    case VTYPE_DOUBLE: {
        // std::to_string writes six decimals and the zeros at the end are cut, but the point
        // stays: 2.5 gives "2.500000" and then "d:2.5", while 1500 gives "d:1500.". A whole number
        // sent as a double thus never looks like an int.
        std::string d = std::to_string(list->GetDouble(i));
        return "d:" + d.substr(0, d.find_last_not_of('0') + 1);
    }
    case VTYPE_BOOL: return std::string("b:") + (list->GetBool(i) ? "1" : "0");
    case VTYPE_NULL: return "null";
    default: return "?";
    }
}

// The items are for comparing as text; the list is kept too, because the tests read the call
// number and the reply key from it in their own types.
struct TCall {
    std::string name;
    std::vector<std::string> items;
    CefRefPtr<ICefListValue> list;
};

// The browser side of the test: records every page call; "ModalResult" with "r" is the page's
// report channel (a window command, so it works in every view); synchronous calls are answered
// at once with "answer:" and their first text, unless the test holds them.
class TPageClient : public CefRefCounted<ICefClient> {
public:
    void OnAfterCreated(CefRefPtr<ICefBrowser> b) override { browser = b; }
    bool OnProcessMessageReceived(CefRefPtr<ICefBrowser>, CefRefPtr<ICefFrame>, TCefProcessId,
                                  CefRefPtr<ICefProcessMessage> message) override {
        auto list = message->GetArgumentList();
        TCall call{message->GetName(), {}, list};
        for (size_t i = 0; i < list->GetSize(); ++i) call.items.push_back(Item(list, i));
        // Reports return before the recording below, so they never turn up in `calls` and never
        // get an answer.
        if (call.name == "ModalResult" && list->GetSize() > 1 && list->GetString(0) == "r") {
            reports.push_back(list->GetString(1));
            return true;
        }
        calls.push_back(call);
        // A page call ends with its reply key and its call number, so the key is the last item but
        // one. SyncCallFun('q', named) arrives as "q", null, key, 0 and is answered "answer:q";
        // QueryInfo() has only the key and 0 and gets "answer:". The check for two items keeps n -
        // 2 from wrapping round for a shorter message such as UntrustedFrame.
        const size_t n = list->GetSize();
        if (n >= 2 && !list->GetString(n - 2).empty() && !holdSync)
            Answer(list->GetString(n - 2), "answer:" + (n > 2 ? list->GetString(0) : std::string()));
        return true;
    }
    // The text is written before the event is set, so that a page woken by it finds the whole
    // answer. When the block cannot be opened nothing is sent.
    static void Answer(const std::string& key, const std::string& text) {
        TShareMem mem(key, false);
        if (!mem.OpenMap()) return;
        WriteSharedCallText(mem.pData(), TShareMem::GetMapSize(), text);
        mem.SetSyEvent();
    }
    bool Reported(const std::string& text) const {
        for (const auto& r : reports)
            if (r == text) return true;
        return false;
    }
    // `first` is compared in the form Item gives, so a text needs its "s:" prefix. The pointer
    // leads into `calls`, and the next recorded call may move the elements: copy what is needed
    // before running the loop again.
    const TCall* Find(const std::string& name, const std::string& first = {}) const {
        for (const auto& c : calls)
            if (c.name == name && (first.empty() || (!c.items.empty() && c.items[0] == first))) return &c;
        return nullptr;
    }
    // The call number goes after the texts, as in the page's own calls: {"1", "x"} puts it at
    // index 2. `browser` is set by OnAfterCreated, so this works only once the view exists.
    void CallBack(int32_t callNo, const std::vector<std::string>& texts = {}) {
        auto message = CefProcessMessageCreate("CallJsFunObj");
        auto list = message->GetArgumentList();
        for (size_t i = 0; i < texts.size(); ++i) list->SetString(i, texts[i]);
        list->SetInt(texts.size(), callNo);
        browser->SendProcessMessage(PID_RENDERER, message);
    }

    CefRefPtr<ICefBrowser> browser;
    std::vector<TCall> calls;
    std::vector<std::string> reports;
    bool holdSync = false;
};

class TPageWindow {
public:
    explicit TPageWindow(const std::string& url) : client(new TPageClient) {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 320, 240);
        gtk_widget_show(window);
        const auto* api = Engine();
        TCefBrowserSettings settings;
        // A constructor cannot return a failure, so `created` holds it: false when there is no
        // engine or the engine refuses the browser.
        created = api && api->browser_create(window, client.get(), url.c_str(), &settings);
    }
    // Lets the loop deal with the closing view while `client` is still held, since members are
    // released only after this body.
    ~TPageWindow() {
        gtk_widget_destroy(window);
        RunFor(50);
    }
    GtkWidget* window = nullptr;
    CefRefPtr<TPageClient> client;
    bool created = false;
};

const char* kReport = "<script>function report(t) { Form.ModalResult('r', String(t)); }</script>\n";

// The report script stands before the body, so the scripts of a test can call report() at once. It
// needs the Form object and so fits only pages of the trusted origin.
void Serve(const std::string& path, const std::string& body) {
    ServePage(path, TServed{200, "OK", "text/html", {}, std::string("<!DOCTYPE html><html><body>") + kReport + body + "</body></html>"});
}

class PageObjects : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_FALSE(HostFolder().empty());
        TEngineConfig& config = EngineConfig();
        config.settings.browserSubprocessPath = platform::JoinPath(platform::ProgramFolder(), "libHostcore.so");
        config.settings.renderInfo.hostProgram = HostFolder() + "Host";
        config.settings.renderInfo.trustedOrigins = {"cvtest://app/"};
    }
    void SetUp() override { ASSERT_NE(Engine(), nullptr) << "engine did not start"; }

    // Waits for one exact report. A failure is not fatal and lists all the reports that did come,
    // which usually shows how the page's answer differed; the window is returned in either case.
    std::unique_ptr<TPageWindow> Open(const std::string& path, const std::string& untilReport) {
        auto w = std::make_unique<TPageWindow>("cvtest://app" + path);
        EXPECT_TRUE(w->created);
        const bool reported = RunUntil([&] { return w->client->Reported(untilReport); });
        std::string seen;
        for (const auto& r : w->client->reports) seen += "\n  " + r;
        EXPECT_TRUE(reported) << path << " did not report " << untilReport << "; reports:" << seen;
        return w;
    }
};

TEST_F(PageObjects, ArgumentsTravelByKindThenKeyAndCallNumber) {
    Serve("/enc.html", R"(<script>
function named() {}
external.CallFun('s', 5, 2.5, true, new Date(1500), named, {}, null, undefined, [1], function() {}, -0, 3000000000);
external.CallFun(function() {});
var sync = external.SyncCallFun('q', named);
Form.Max();
var info = Portico.QueryInfo();
report('sync:' + sync + ':' + info);
</script>)");
    // The first answer repeats the text 'q'; QueryInfo sends no arguments, so nothing follows its
    // "answer:".
    auto w = Open("/enc.html", "sync:answer:q:answer:");
    auto& c = *w->client;
    const TCall* call = c.Find("CallFun", "s:s");
    ASSERT_NE(call, nullptr);
    // The call number is cut off because its value is not fixed; the test asks only that it is not
    // 0 and that each function has its own.
    const std::vector<std::string> head(call->items.begin(), call->items.end() - 1);
    // The named function leaves its name, while the anonymous one after it leaves null. An object
    // and an array become empty texts, and a Date its milliseconds. -0 and 3000000000 travel as
    // doubles because a 32-bit int can hold neither. The last item is the empty key of an
    // asynchronous call.
    EXPECT_EQ(head, (std::vector<std::string>{"s:s", "i:5", "d:2.5", "b:1", "d:1500.", "s:named", "s:", "null", "null", "s:",
                                              "null", "d:-0.", "d:3000000000.", "s:"}));
    const std::string first = call->items.back();
    EXPECT_NE(first, "i:0");
    // An anonymous function travels as "AnonymFun" under a number of its own.
    const TCall* anonymous = c.Find("CallFun", "s:AnonymFun");
    ASSERT_NE(anonymous, nullptr);
    EXPECT_NE(anonymous->items.back(), "i:0");
    EXPECT_NE(anonymous->items.back(), first);
    // A synchronous call keeps no function and names the reply block of its process.
    const TCall* sync = c.Find("SyncCallFun");
    ASSERT_NE(sync, nullptr);
    ASSERT_EQ(sync->items.size(), 4u);
    EXPECT_EQ(sync->items[1], "null");
    EXPECT_EQ(sync->items[2].rfind("s:EVT_SyncCallFun_", 0), 0u) << sync->items[2];
    EXPECT_EQ(sync->items[3], "i:0");
    // Calls without arguments: the key (empty for an asynchronous one) and 0.
    const TCall* max = c.Find("Max");
    ASSERT_NE(max, nullptr);
    EXPECT_EQ(max->items, (std::vector<std::string>{"s:", "i:0"}));
    const TCall* query = c.Find("QueryInfo");
    ASSERT_NE(query, nullptr);
    // The same key as for SyncCallFun: the synchronous calls of one web process share one reply
    // block.
    EXPECT_EQ(query->items, (std::vector<std::string>{sync->items[2], "i:0"}));
}

TEST_F(PageObjects, ObjectsAndFunctionsAreReadOnly) {
    // The script is not in strict mode, where writing to a read-only property would throw; here
    // the writes are ignored and the test can compare the objects with those saved in `keep`.
    Serve("/ro.html", R"(<script>
var keep = [external, Form, Portico];
external.CallFun = 1; Portico.RegisterFun = 2; window.external = 3; window.Form = 4;
try { delete window.Portico; } catch (e) {}
report('ro:' + (external === keep[0]) + (Form === keep[1]) + (Portico === keep[2]) + ':' +
       typeof external.CallFun + typeof Portico.RegisterFun + ':' +
       Object.keys(Portico).length + ':' + (Form.Show === Portico.Show));
Form.Show(1); Portico.Show(2);
</script>)");
    // Portico has nine enumerable members, and its Show is a different function object from Form's
    // although both send the same message.
    auto w = Open("/ro.html", "ro:truetruetrue:functionfunction:9:false");
    // Both Show functions send the one message "Show".
    ASSERT_TRUE(RunUntil([&] {
        int shows = 0;
        for (const auto& call : w->client->calls) shows += call.name == "Show";
        return shows == 2;
    }));
}

TEST_F(PageObjects, CallJsFunObjCallsKeptOnceAndRegisteredEveryTime) {
    Serve("/cb.html", R"(<script>
function kept(a, b) { report('kept:' + a + ':' + b + ':' + (this === kept)); }
function reg(a) { report('reg:' + a); }
external.CallFun('k', kept);
report('registered:' + Portico.RegisterFun('ev', reg));
</script>)");
    auto w = Open("/cb.html", "registered:answer:ev");
    auto& c = *w->client;
    const TCall* kept = c.Find("CallFun", "s:k");
    const TCall* reg = c.Find("RegisterFun");
    ASSERT_TRUE(kept && reg);
    // The call number is the last item; copied now, since later calls may move the record.
    const int32_t keptNo = kept->list->GetInt(kept->list->GetSize() - 1);
    const int32_t regNo = reg->list->GetInt(reg->list->GetSize() - 1);
    ASSERT_NE(regNo, 0);
    c.CallBack(keptNo, {"1", "x"});
    ASSERT_TRUE(RunUntil([&] { return c.Reported("kept:1:x:true"); }));
    // The second call of `kept` is sent before the two for `reg`. Messages arrive in the order
    // sent, so once "reg:two" is reported the call of `kept` has been handled, and its missing
    // report means it was dropped.
    c.CallBack(keptNo, {"2", "y"});
    c.CallBack(regNo, {"one"});
    c.CallBack(regNo, {"two"});
    ASSERT_TRUE(RunUntil([&] { return c.Reported("reg:two"); }));
    EXPECT_TRUE(c.Reported("reg:one"));
    EXPECT_FALSE(c.Reported("kept:2:y:true")) << "a kept function was called twice";
}

TEST_F(PageObjects, CallbackOfAGoneFrameIsNotCalled) {
    // Both callbacks would report through the parent, which lives on, so a wrong call would be
    // seen even though the child's own document is gone.
    Serve("/child.html", R"(<script>
external.CallFun('child', function() { parent.report('dead-called'); });
Portico.RegisterFun('childreg', function() { parent.report('dead-reg-called'); });
parent.report('child-ready');
</script>)");
    Serve("/blank.html", "<script>parent.report('child-gone');</script>");
    Serve("/parent.html", R"(<iframe id="f" src="cvtest://app/child.html"></iframe>
<script>function leave() { document.getElementById('f').src = 'cvtest://app/blank.html'; }
external.CallFun('parent', leave);</script>)");
    auto w = Open("/parent.html", "child-ready");
    auto& c = *w->client;
    // The child may be ready before the parent's script has made its call, so the test waits for
    // both records before it reads the numbers.
    ASSERT_TRUE(RunUntil([&] { return c.Find("RegisterFun") && c.Find("CallFun", "s:parent"); }));
    auto number = [](const TCall* call) { return call->list->GetInt(call->list->GetSize() - 1); };
    const int32_t childNo = number(c.Find("CallFun", "s:child"));
    const int32_t regNo = number(c.Find("RegisterFun"));
    // Calls the page's leave(), which loads another document into the frame. Its "child-gone"
    // report shows that the old document has been replaced before its callbacks are tried.
    c.CallBack(number(c.Find("CallFun", "s:parent")));
    ASSERT_TRUE(RunUntil([&] { return c.Reported("child-gone"); }));
    c.CallBack(childNo);
    c.CallBack(regNo);
    // No event tells that nothing happened, so the loop simply runs for a while before the check.
    RunFor(500);
    EXPECT_FALSE(c.Reported("dead-called"));
    EXPECT_FALSE(c.Reported("dead-reg-called"));
}

TEST_F(PageObjects, SyncCallTimesOutAndALateReplyIsNeverTheNextAnswer) {
    Serve("/late.html", R"(<script>
Portico.RegisterFun('go', function() { report('second:' + external.SyncCallFun('b')); });
setTimeout(function() { report('first:' + typeof external.SyncCallFun('a')); }, 0);
</script>)");
    auto w = std::make_unique<TPageWindow>("cvtest://app/late.html");
    auto& c = *w->client;
    ASSERT_TRUE(RunUntil([&] { return c.Find("RegisterFun") != nullptr; }));
    // RegisterFun is itself a synchronous call and needs its answer, so answers are held only
    // after it has been recorded.
    c.holdSync = true;
    ASSERT_TRUE(RunUntil([&] { return c.Find("SyncCallFun", "s:a") != nullptr; }));
    // The page waits for its answer for 30 s, then gets undefined.
    ASSERT_TRUE(RunUntil([&] { return c.Reported("first:undefined"); }, 40000));
    const TCall* first = c.Find("SyncCallFun", "s:a");
    const std::string key = first->list->GetString(first->list->GetSize() - 2);
    // The page has already given up, so this answer is left in the reply block that the next
    // synchronous call will use.
    TPageClient::Answer(key, "late-a");
    const TCall* reg = c.Find("RegisterFun");
    c.CallBack(reg->list->GetInt(reg->list->GetSize() - 1));
    ASSERT_TRUE(RunUntil([&] { return c.Find("SyncCallFun", "s:b") != nullptr; }));
    // Time for the page to take the old answer if it wrongly could; it would then report
    // "second:late-a", and the check at the end would fail.
    RunFor(300);
    TPageClient::Answer(key, "fresh-b");
    // Waits for any second report rather than the right one, so a wrong answer shows up in the
    // comparison below instead of as a timeout.
    ASSERT_TRUE(RunUntil([&] { return !c.reports.empty() && c.reports.back().rfind("second:", 0) == 0; }));
    EXPECT_EQ(c.reports.back(), "second:fresh-b");
}

TEST_F(PageObjects, ForeignFrameGetsNoObjectsAndItsViewOnlyWindowCommands) {
    // With both files in place a trusted page gets the cvnative getter, so its absence in the
    // foreign frame is due to the frame and not to a missing file.
    PutFile("public/ajax.js", true);
    PutFile(platform::MapFileName("CvNative.dll"), true);
    ServePage("/foreign.html", TServed{200, "OK", "text/html", {}, R"(<html><body><script>
parent.report('child:' + typeof window.Portico + typeof window.Form + ':' + ('cvnative' in window));
</script></body></html>)"});
    // The calls wait for the load event, which comes after the frame has loaded; earlier the view
    // would not yet count as having held a foreign document.
    Serve("/tainted.html", R"(<iframe src="cvtest://other/foreign.html"></iframe>
<script>window.addEventListener('load', function() {
  report('host:' + ('cvnative' in window) + ':' + external.CallFun('blocked') + ':' + Portico.QueryInfo() + ':' + Form.Max());
});</script>)");
    Serve("/clean.html", "<script>report('clean:' + external.CallFun('again'));</script>");
    // In order: the getter exists, CallFun and QueryInfo give undefined, and the window command
    // Max still gives true.
    auto w = Open("/tainted.html", "host:true:undefined:undefined:true");
    auto& c = *w->client;
    EXPECT_TRUE(c.Reported("child:undefinedundefined:false"));
    // Undefined alone could also be a call that got no answer; the record shows that the blocked
    // calls never left the page.
    EXPECT_EQ(c.Find("CallFun"), nullptr);
    EXPECT_EQ(c.Find("QueryInfo"), nullptr);
    EXPECT_NE(c.Find("Max"), nullptr);
    const TCall* told = c.Find("UntrustedFrame");
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->items, (std::vector<std::string>{"s:cvtest://other/foreign.html"}));
    // A new main document gives the view its powers back.
    c.browser->GetMainFrame()->LoadUrl("cvtest://app/clean.html");
    // The view is the same one as before; only its main document has changed.
    ASSERT_TRUE(RunUntil([&] { return c.Reported("clean:true"); }));
    EXPECT_NE(c.Find("CallFun", "s:again"), nullptr);
}

TEST_F(PageObjects, TrustedFrameInAForeignPageKeepsOnlyWindowCommands) {
    Serve("/inner.html", "<script>report('inner:' + typeof external.CallFun + ':' + external.CallFun('inner') + ':' + Form.Min());</script>");
    ServePage("/outer.html", TServed{200, "OK", "text/html", {}, "<html><body><iframe src=\"cvtest://app/inner.html\"></iframe></body></html>"});
    auto w = std::make_unique<TPageWindow>("cvtest://other/outer.html");
    auto& c = *w->client;
    ASSERT_TRUE(RunUntil([&] { return !c.reports.empty(); }));
    // The trusted frame still gets its objects, so CallFun is a function, but calling it gives
    // undefined, while Form.Min works.
    EXPECT_EQ(c.reports[0], "inner:function:undefined:true");
    EXPECT_EQ(c.Find("CallFun"), nullptr);
    EXPECT_NE(c.Find("Min"), nullptr);
}

TEST_F(PageObjects, GettersFollowTheFilesOfTheHostFolder) {
    Serve("/getters.html", "<script>report('getters:' + ('cvnative' in window) + ('cvapp' in window));</script>");
    const std::string native = platform::MapFileName("CvNative.dll");
    const std::string login = platform::MapFileName("CvWebLogin.dll");
    // Goes through all eight combinations of the three files. Mask 5 has the native file and
    // ajax.js and expects "getters:truefalse"; mask 3 has both libraries but no ajax.js and
    // expects "getters:falsefalse", as neither getter appears without that script.
    for (int mask = 0; mask < 8; ++mask) {
        const bool hasNative = mask & 1, hasLogin = mask & 2, hasAjax = mask & 4;
        PutFile(native, hasNative);
        PutFile(login, hasLogin);
        PutFile("public/ajax.js", hasAjax);
        const std::string expected = std::string("getters:") + (hasNative && hasAjax ? "true" : "false") +
                                     (hasLogin && hasAjax ? "true" : "false");
        // Each view starts a web process of its own, which looks at the folder when it starts.
        auto w = std::make_unique<TPageWindow>("cvtest://app/getters.html");
        // Not fatal, so one failing combination does not hide the others; the next line therefore
        // has to allow for an empty list.
        EXPECT_TRUE(RunUntil([&] { return !w->client->reports.empty(); })) << "mask " << mask;
        EXPECT_EQ(w->client->reports.empty() ? "" : w->client->reports[0], expected) << "mask " << mask;
    }
}

TEST_F(PageObjects, GetterLoadsThePluginOnceAndKeepsWhatIsSet) {
    PutFile("public/ajax.js", true);
    PutFile(platform::MapFileName("CvNative.dll"), true);
    // The page supplies its own nrequire to count the loads. The first read of cvnative calls it,
    // the second gets the same object without another load, and an assignment then replaces the
    // value, while `a` still holds the loaded object.
    Serve("/getter-use.html", R"(<script>
window.Ajax = {};
var loads = 0;
window.nrequire = function(url) { ++loads; return {url: url}; };
var a = cvnative, b = cvnative;
cvnative = 'set';
report('use:' + a.url + ':' + (a === b) + ':' + loads + ':' + cvnative);
</script>)");
    // The address carries the plain name CvNative.dll, whatever name MapFileName gives the file on
    // disk.
    auto w = Open("/getter-use.html", "use:native://public://CvNative.dll:true:1:set");
}

}  // namespace

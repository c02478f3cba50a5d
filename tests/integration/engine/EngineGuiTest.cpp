// The engine module under a real display: pages from a resource handler, page calls both ways,
// synchronous calls through shared memory, load events, navigation control, the inspector.
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>
#include "integration/engine/EngineHarness.h"
#include "Loopback.h"
#include "ScriptedHttpServer.h"
#include "platform/Modules.h"
#include "platform/ui/FileDialogs.h"

using namespace engine;
using namespace enginetest;

namespace {

const char* kIndex = "cvtest://app/index.html";

class EngineGui : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests use the engine without
    // checking it again. The page store lives as long as the process: the standard pages are put
    // back for each test, while pages a test adds under other paths stay there for later ones.
    void SetUp() override {
        ASSERT_NE(Engine(), nullptr) << "engine did not start";
        ServeStandardPages();
    }
    // A window whose page has loaded and made all its page calls.
    std::unique_ptr<TBrowserWindow> OpenIndex() {
        // The page starts its echo fetch last, after its other calls, so this report means the
        // rest were made too. The prefix also matches "echo-error:", so a failed fetch ends the
        // wait and shows up in the test that reads the report. The answer to the callback ("cb:")
        // may still be on its way.
        auto w = std::make_unique<TBrowserWindow>(kIndex);
        EXPECT_TRUE(w->created);
        EXPECT_TRUE(RunUntil([&] { return w->client->HasReport("echo"); })) << "page did not finish its calls";
        return w;
    }
};

TEST_F(EngineGui, ServesPageAndFramesFromResourceHandlerWithStatuses) {
    auto w = OpenIndex();
    auto& c = *w->client;
    ASSERT_TRUE(RunUntil([&] { return c.MainLoaded("index.html"); }));
    bool frameSeen = false;
    // The frame page is served with 203 and the index page with 200, so a status told for the
    // wrong frame cannot pass.
    for (const auto& l : c.loadEnds) {
        if (l.main) {
            EXPECT_EQ(l.status, 200);
        }
        if (!l.main && l.url.find("frame.html") != std::string::npos) {
            frameSeen = true;
            EXPECT_EQ(l.status, 203);
        }
    }
    EXPECT_TRUE(frameSeen) << "no load end for the sub-frame";
    EXPECT_EQ(c.browser->GetTitle(), "start");
    // Method, headers and post data reach the handler; status, headers and body reach the page.
    EXPECT_EQ(c.Report("echo"), "echo:200:echo:POST|yes|post-body-1");
    // The request log covers the whole process and other tests post to /echo as well. The flag is
    // set anew at each match, so the latest echo request decides, which is the one this page has
    // just made.
    bool sawPost = false;
    for (const auto& r : RequestsSeen()) {
        if (r.url.find("/echo") != std::string::npos) sawPost = r.method == "POST" && r.body == "post-body-1";
    }
    EXPECT_TRUE(sawPost);
}

// A body many times the engine's queue, in pieces of several sizes: every byte arrives, in order.
TEST_F(EngineGui, LargeBodiesArriveWholeAndInOrder) {
    const size_t size = 5 * 1024 * 1024 + 123;
    std::string body(size, '\0');
    // The pattern i * 31 alone repeats every 256 bytes, so a lost or swapped block of 64 KiB would
    // go unseen. The added i >> 16 moves it on by one per 64 KiB: byte 0 is 0, byte 65536 is 1,
    // byte 131072 is 2. The page's script must compute the same formula.
    for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 31 + (i >> 16)) & 0xff);
    // One case offers up to 1 MiB per read, the other a size just under 64 KiB, so that the piece
    // ends drift against round buffer sizes. If the reader always has room, 5243003 bytes make 80
    // pieces of 65531 and a last one of 523. A smaller buffer on the reading side cuts the pieces
    // further.
    const std::pair<const char*, size_t> cases[] = {{"/big-whole.bin", 1 << 20}, {"/big-odd.bin", 65531}};
    for (const auto& [path, piece] : cases) ServePage(path, TServed{200, "OK", "application/octet-stream", {}, body, piece, false});
    auto w = OpenIndex();
    auto& c = *w->client;
    for (const auto& [path, piece] : cases) {
        SCOPED_TRACE(path);
        const std::string tag = std::string("big:") + path;
        c.browser->GetMainFrame()->ExecuteJavaScript(
            "fetch('cvtest://app" + std::string(path) + "').then(r => r.arrayBuffer()).then(b => {"
            " const a = new Uint8Array(b); let bad = -1;"
            " for (let i = 0; i < a.length; ++i) if (a[i] !== ((i * 31 + Math.floor(i / 65536)) & 255)) { bad = i; break; }"
            " testobj.Report('" + tag + ":' + a.length + ':' + bad); })"
            ".catch(e => testobj.Report('" + tag + ":error:' + e));", "", 0);
        // Waits up to a minute, as several megabytes pass through the engine and are then checked
        // byte by byte in script. The tag holds the path, so the second round cannot be satisfied
        // by the first round's report.
        ASSERT_TRUE(RunUntil([&] { return c.HasReport(tag + ":"); }, 60000));
        // The last field is the index of the first wrong byte, and -1 says that none was found.
        EXPECT_EQ(c.Report(tag + ":"), tag + ":" + std::to_string(size) + ":-1");
    }
}

// A page that stops reading a body gets the handler cancelled; the IO thread is not held.
// WebKit may go on reading for a while after the page let go, so the body comes slowly (about
// 8 MiB/s) and cannot end first.
TEST_F(EngineGui, HandlerIsCancelledWhenThePageStopsReading) {
    // 64 MiB in pieces of 16 KiB are 4096 pieces, with a pause of at least 1 ms between one and
    // the next. The body therefore needs more than four seconds, which leaves the page time to
    // abort it.
    ServePage("/endless.bin", TServed{200, "OK", "application/octet-stream", {}, std::string(64 * 1024 * 1024, 'e'), 16 * 1024, true});
    auto w = OpenIndex();
    auto& c = *w->client;
    // The count of cancels runs over the whole process, so only a rise above this value tells of
    // this test's handler.
    const int before = HandlerCancels();
    c.browser->GetMainFrame()->ExecuteJavaScript(
        "const ctl = new AbortController();"
        "fetch('cvtest://app/endless.bin', {signal: ctl.signal}).then(r => r.body.getReader().read())"
        ".then(() => { ctl.abort(); testobj.Report('aborted'); }).catch(e => testobj.Report('abort-error:' + e));", "", 0);
    // The short prefix matches "aborted" and "abort-error:" alike, so a failing script ends the
    // wait at once and the next check shows its message.
    ASSERT_TRUE(RunUntil([&] { return c.HasReport("abort"); }));
    EXPECT_EQ(c.Report("abort"), "aborted");
    ASSERT_TRUE(RunUntil([&] { return HandlerCancels() > before; })) << "the handler was not cancelled";
    // The IO thread still serves other requests.
    c.browser->GetMainFrame()->ExecuteJavaScript(
        "fetch('cvtest://app/frame.html').then(r => r.text()).then(t => testobj.Report('after:' + t));", "", 0);
    ASSERT_TRUE(RunUntil([&] { return c.HasReport("after:"); }));
    EXPECT_EQ(c.Report("after:"), "after:<html><body>frame</body></html>");
}

TEST_F(EngineGui, PageCallsCarryTypedArgumentsAndCallbacksComeBack) {
    auto w = OpenIndex();
    auto& c = *w->client;
    // Kinds as the page bridge tells them: -0 and 3e9 are doubles, a date is a date.
    EXPECT_EQ(c.Report("kinds"),
              "kinds:string,int,double,bool,date,function:gotReply,object,null,undefined,array,double,double");
    // The client also records the page's synchronous call, so the message is picked by its name.
    CefRefPtr<ICefProcessMessage> call;
    for (const auto& m : c.calls)
        if (m->GetName() == "CallFun") call = m;
    ASSERT_TRUE(call);
    auto a = call->GetArgumentList();
    // The page passes six arguments, and two more follow them: a string, empty here, and the
    // number of the kept callback. The client sends that number back with its reply, and a 0 there
    // would mean that no function was passed.
    ASSERT_EQ(a->GetSize(), 8u);
    EXPECT_EQ(a->GetType(0), VTYPE_STRING);
    EXPECT_EQ(a->GetString(0), "sys.Enc");
    EXPECT_EQ(a->GetType(1), VTYPE_INT);
    EXPECT_EQ(a->GetInt(1), 7);
    EXPECT_EQ(a->GetType(2), VTYPE_DOUBLE);
    EXPECT_EQ(a->GetDouble(2), 1.5);
    EXPECT_EQ(a->GetType(3), VTYPE_BOOL);
    EXPECT_EQ(a->GetString(4), "gotReply");
    EXPECT_EQ(a->GetType(5), VTYPE_NULL) << "only the first function is kept";
    EXPECT_EQ(a->GetString(6), "");
    EXPECT_GT(a->GetInt(7), 0);
    // The reply, sent from another thread, reaches the kept function with itself as `this`.
    ASSERT_TRUE(RunUntil([&] { return c.HasReport("cb:"); }));
    EXPECT_EQ(c.Report("cb:"), "cb:reply-sys.Enc:true");
}

TEST_F(EngineGui, SynchronousCallIsAnsweredThroughSharedMemory) {
    auto w = OpenIndex();
    // The page called SyncCallFun('q', 3), and the client builds "answer-" + "q" + "-" + "3". No
    // further wait is needed, because the page makes this report before it starts the echo fetch
    // that OpenIndex waits for.
    EXPECT_EQ(w->client->Report("sync"), "sync:answer-q-3");
}

TEST_F(EngineGui, PageObjectsAreReadOnlyExtensionsRunAndNativeErrorsThrow) {
    auto w = OpenIndex();
    EXPECT_EQ(w->client->Report("ext"), "ext:loaded");
    // The page assigns 1 to testobj.CallFun and then reports its type. Its script is not in strict
    // mode, so writing to a read-only property is ignored without an exception, and the type is
    // still "function".
    EXPECT_EQ(w->client->Report("ro"), "ro:function");
    // If Fail() returned normally, the page would report "thrown:no" instead of the exception's
    // message.
    EXPECT_EQ(w->client->Report("thrown"), "thrown:native failure");
}

// Without a host program named at start-up, the host is this program and its folder.
TEST_F(EngineGui, RenderSideKnowsTheBrowserProgramAsItsHost) {
    auto w = OpenIndex();
    auto& c = *w->client;
    c.browser->GetMainFrame()->ExecuteJavaScript("testobj.Report('host:' + testobj.HostInfo());", "", 0);
    ASSERT_TRUE(RunUntil([&] { return c.HasReport("host:"); }));
    const std::string folder = platform::ProgramFolder();
    EXPECT_EQ(c.Report("host:"), "host:program=" + folder + ";ajax=0;framework=" + folder + ";trusted=;switches=");
}

// A visitor that keeps what it was given.
class TKeepText : public CefRefCounted<ICefStringVisitor> {
public:
    // The parameter hides the member of the same name, hence this->text. The flag is needed
    // because an empty source would otherwise look like no answer.
    void Visit(const std::string& text) override { got = true; this->text = text; }
    bool got = false;
    std::string text;
};

TEST_F(EngineGui, MessagesFromAnyThreadKeepEachSendersOrder) {
    auto w = OpenIndex();
    auto& c = *w->client;
    // Each number comes back as a pong carrying the same number, which is how the order of arrival
    // is read. The lambda runs on two threads at once and makes a message of its own for each
    // call.
    auto ping = [&](int i) {
        auto m = CefProcessMessageCreate("Ping");
        m->GetArgumentList()->SetInt(0, i);
        EXPECT_TRUE(c.browser->SendProcessMessage(PID_RENDERER, m));
    };
    // The worker sends 0 to 299 while this thread sends 1000 to 1299, so a number tells its
    // sender.
    std::thread worker([&] { for (int i = 0; i < 300; ++i) ping(i); });
    for (int i = 1000; i < 1300; ++i) ping(i);
    worker.join();
    ASSERT_TRUE(RunUntil([&] { return c.pongs.size() == 600; }));
    std::vector<int> fromWorker, fromMain;
    // Splits the pongs by sender and keeps their order. How the two senders interleave is left
    // open; within each, number i must stand at place i.
    for (int v : c.pongs) (v < 1000 ? fromWorker : fromMain).push_back(v);
    ASSERT_EQ(fromWorker.size(), 300u);
    ASSERT_EQ(fromMain.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(fromWorker[i], i);
        EXPECT_EQ(fromMain[i], 1000 + i);
    }
    EXPECT_FALSE(c.browser->SendProcessMessage(PID_BROWSER, CefProcessMessageCreate("Ping"))) << "only to the render side";
}

TEST_F(EngineGui, BrowserSideRunsScriptAndReadsSource) {
    auto w = OpenIndex();
    auto& c = *w->client;
    // The script computes 42 itself, so the title proves that the code ran and was not merely
    // passed on as text.
    c.browser->GetMainFrame()->ExecuteJavaScript("document.title = 'changed ' + (6 * 7);", "", 0);
    ASSERT_TRUE(RunUntil([&] { return !c.titles.empty() && c.titles.back() == "changed 42"; }));
    CefRefPtr<TKeepText> main(new TKeepText);
    c.browser->GetMainFrame()->GetSource(main);
    ASSERT_TRUE(RunUntil([&] { return main->got; }));
    // The marker is text from the body of the index page, so finding it shows that the main
    // document was read.
    EXPECT_NE(main->text.find("marker-7731"), std::string::npos);
    // A sub-frame's source is read inside it.
    CefRefPtr<ICefFrame> sub;
    // An identifier may no longer lead to a frame by the time it is looked up, hence the check of
    // f before it is used. The index page has a single iframe, so there is one candidate.
    for (auto id : c.browser->GetFrameIdentifiers())
        if (auto f = c.browser->GetFrame(id); f && !f->IsMain()) sub = f;
    ASSERT_TRUE(sub);
    CefRefPtr<TKeepText> frame(new TKeepText);
    sub->GetSource(frame);
    ASSERT_TRUE(RunUntil([&] { return frame->got; }));
    EXPECT_NE(frame->text.find("frame"), std::string::npos);
}

// The sub-frames of a document go with it when the main frame shows another one.
TEST_F(EngineGui, SubFramesOfTheOldDocumentAreGoneAfterNavigation) {
    auto w = OpenIndex();
    auto& c = *w->client;
    // Asks the browser afresh at each call, so the same lambda serves for waiting until a
    // sub-frame is there and until none is left.
    auto subFrames = [&] {
        std::vector<int64_t> ids;
        for (auto id : c.browser->GetFrameIdentifiers())
            if (auto f = c.browser->GetFrame(id); f && !f->IsMain()) ids.push_back(id);
        return ids;
    };
    ASSERT_TRUE(RunUntil([&] { return !subFrames().empty(); }));
    const int64_t oldSub = subFrames()[0];
    // The new document has no iframe of its own, so whatever sub-frame is still listed after its
    // load belongs to the old one.
    c.browser->GetMainFrame()->LoadUrl("cvtest://app/frame.html");
    ASSERT_TRUE(RunUntil([&] { return c.MainLoaded("frame.html"); }));
    EXPECT_TRUE(RunUntil([&] { return subFrames().empty(); }, 2000)) << subFrames().size() << " stale sub-frames";
    // The old identifier must not lead to a frame either, even for a caller that kept it from
    // before.
    EXPECT_FALSE(c.browser->GetFrame(oldSub));
}

TEST_F(EngineGui, CancelledNavigationKeepsThePage) {
    auto w = OpenIndex();
    auto& c = *w->client;
    // Taken before the attempt, as the index page has already added its own load ends to the list.
    const size_t ends = c.loadEnds.size();
    c.browser->GetMainFrame()->ExecuteJavaScript("location.href = 'cvtest://app/blocked.html';", "", 0);
    // Waits until the client has been told of the address. Checking earlier would pass simply
    // because the navigation had not begun.
    ASSERT_TRUE(RunUntil([&] {
        for (const auto& u : c.browsed)
            if (u.find("blocked") != std::string::npos) return true;
        return false;
    }));
    // Gives a navigation that was not stopped the time to load, so that the checks below would
    // notice it.
    RunFor(500);
    EXPECT_NE(c.browser->GetMainFrame()->GetUrl().find("index.html"), std::string::npos);
    EXPECT_EQ(c.loadEnds.size(), ends);
    EXPECT_TRUE(c.loadErrors.empty()) << "a cancelled navigation is no load error";
    // The address must not even have been asked of the resource handler. The log covers all tests
    // of the process, so this holds only while no other test requests an address with "blocked" in
    // it.
    for (const auto& r : RequestsSeen()) EXPECT_EQ(r.url.find("blocked"), std::string::npos);
}

// A main-frame load ends with a load error of the engine's code for its address, or (code 0) with a
// load end there.
TEST_F(EngineGui, LoadErrorCarriesEngineCode) {
    const std::uint16_t closed = testnet::UnusedLoopbackPort();
    ASSERT_NE(closed, 0);
    // Answers /to-port-1 with a redirect and everything else with a page that leaves for
    // about:blank on its own. That gives the cases below one failure after a redirect and one
    // empty page reached by script.
    httptest::TScriptedHttpServer server([](const httptest::TRequest& r) {
        if (r.target == "/to-port-1") {
            httptest::TResponse moved = httptest::TResponse::Text(302, "Found", "");
            moved.headers.push_back({"Location", "http://127.0.0.1:1/moved.html"});
            return moved;
        }
        return httptest::TResponse::Text(200, "OK", "<html><body><script>location.href = 'about:blank';</script></body></html>");
    });
    // The reported address differs from the one opened where the load moves on: after the redirect
    // it is the target that failed, and for the page that leaves it is about:blank.
    const struct {
        std::string url;
        int code;
        std::string reported;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(closed) + "/x.html", ERR_CONNECTION_REFUSED, "http://127.0.0.1:" + std::to_string(closed) + "/x.html"},
        // Ports the engine never connects to, asked for and redirected to.
        {"http://127.0.0.1:1/x.html", ERR_UNSAFE_PORT, "http://127.0.0.1:1/x.html"},
        {"https://127.0.0.1:1/x.html", ERR_UNSAFE_PORT, "https://127.0.0.1:1/x.html"},
        {server.Url("/to-port-1"), ERR_UNSAFE_PORT, "http://127.0.0.1:1/moved.html"},
        // An empty page that was asked for, by the view or by the page itself, is no failure.
        {"about:blank", 0, "about:blank"},
        {server.Url("/leaves.html"), 0, "about:blank"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // A window of its own for each case, so that its client starts with empty lists and index
        // 0 is this case's first error.
        TBrowserWindow w(c.url);
        auto& client = *w.client;
        if (c.code != 0) {
            ASSERT_TRUE(RunUntil([&] { return !client.loadErrors.empty(); }));
            EXPECT_EQ(client.loadErrors[0].first, c.code);
            EXPECT_EQ(client.loadErrors[0].second, c.reported);
            RunFor(200);
            EXPECT_EQ(client.loadErrors.size(), 1u) << "told once";
            // An empty part is found in every address, so this asks whether the main frame had a
            // load end at all.
            EXPECT_FALSE(client.MainLoaded("")) << "a failed load does not end as well";
        } else {
            // For /leaves.html the server's page may report a load end first, so the wait names
            // the address where the load is to finish.
            ASSERT_TRUE(RunUntil([&] { return client.MainLoaded(c.reported); }));
            RunFor(200);
            EXPECT_TRUE(client.loadErrors.empty());
        }
    }
}

TEST_F(EngineGui, PopupRequestReachesClientAndIsCancelled) {
    auto w = OpenIndex();
    auto& c = *w->client;
    // A link with a target name tells the name; a script pop-up tells the address.
    c.browser->GetMainFrame()->ExecuteJavaScript(
        "var a = document.createElement('a'); a.href = 'cvtest://app/pop.html'; a.target = 'popname';"
        "document.body.appendChild(a); a.click();", "", 0);
    ASSERT_TRUE(RunUntil([&] { return !c.popups.empty(); }));
    // The client notes each request as address, bar, target name. The script pop-up below gives no
    // name, so nothing follows its bar.
    EXPECT_EQ(c.popups[0], "cvtest://app/pop.html|popname");
    c.browser->GetMainFrame()->ExecuteJavaScript("window.open('cvtest://app/pop2.html');", "", 0);
    ASSERT_TRUE(RunUntil([&] { return c.popups.size() == 2; }));
    EXPECT_EQ(c.popups[1], "cvtest://app/pop2.html|");
    // Leaves time for a request that was told twice to show up as a third entry.
    RunFor(200);
    EXPECT_EQ(c.popups.size(), 2u) << "each pop-up is asked for once";
}

TEST_F(EngineGui, DownloadGoesWhereTheClientSays) {
    auto w = OpenIndex();
    auto& c = *w->client;
    // mkdtemp writes the final name over the six X's, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/cvdlXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // Set before the load starts, because the client must know the path when the engine asks where
    // to put the file.
    c.downloadPath = std::string(dir) + "/got.bin";
    // A real HTTP server on 127.0.0.1 answers one request with an attachment.
    std::uint16_t serverPort = 0;
    int s = testnet::ListenOnLoopback(4, serverPort);
    ASSERT_GE(s, 0);
    // Serves a single connection: it reads once, ignores what was asked and sends the fixed
    // answer. It needs a thread of its own because accept and write block, while the test's thread
    // has to keep the main loop running for the download.
    std::thread server([s] {
        int conn = accept(s, nullptr, nullptr);
        if (conn < 0) return;
        char buf[4096];
        (void)!read(conn, buf, sizeof buf);
        const std::string body(100000, 'z');
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                 "Content-Disposition: attachment; filename=\"data.bin\"\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
        const std::string all = head + body;
        // A write to a socket may take only part of the data, so the loop goes on from the offset
        // reached until all is sent or the connection fails.
        for (size_t off = 0; off < all.size();) {
            ssize_t w = write(conn, all.data() + off, all.size() - off);
            if (w <= 0) break;
            off += static_cast<size_t>(w);
        }
        close(conn);
    });
    c.browser->GetMainFrame()->LoadUrl("http://127.0.0.1:" + std::to_string(serverPort) + "/file.bin");
    ASSERT_TRUE(RunUntil([&] { return !c.downloadedTo.empty(); }));
    // The name comes from the Content-Disposition header; the address alone would have given
    // "file.bin".
    EXPECT_EQ(c.suggestedName, "data.bin");
    std::ifstream in(c.downloadPath, std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(body, std::string(100000, 'z'));
    // rmdir removes only an empty folder, so the file has to go first.
    std::remove(c.downloadPath.c_str());
    rmdir(dir);
    // The thread takes the listening socket's number by value, so the socket is closed only after
    // the thread has ended.
    server.join();
    close(s);
}

TEST_F(EngineGui, InspectorOpensInAWindowOfItsOwn) {
    auto w = OpenIndex();
    auto host = w->client->browser->GetHost();
    EXPECT_FALSE(host->IsDevToolsShown());
    EXPECT_EQ(host->GetDevToolsUrl(true), "") << "no remote debugging unless asked for";
    host->ShowDevTools();
    // The inspector need not be up when ShowDevTools returns, so its state is polled while the
    // main loop runs.
    ASSERT_TRUE(RunUntil([&] { return host->IsDevToolsShown(); }));
    host->CloseDevTools();
}

// The inspector inside a form of the framework's own: its view fills the given container.
TEST_F(EngineGui, InspectorOpensInsideAGivenContainer) {
    auto w = OpenIndex();
    auto host = w->client->browser->GetHost();
    GtkWidget* form = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(form), 800, 400);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(form), box);
    gtk_widget_show_all(form);
    // Looks for the view by the name of its GTK type, since WebKit's own class is not otherwise
    // named here. Objects of derived types match as well. The list of children belongs to the
    // caller and is freed, the widgets in it do not.
    auto inspectorInBox = [&] {
        GList* kids = gtk_container_get_children(GTK_CONTAINER(box));
        bool found = false;
        // The inspector's page is a web view of WebKit's own.
        for (GList* k = kids; k; k = k->next) found |= g_type_is_a(G_OBJECT_TYPE(k->data), g_type_from_name("WebKitWebViewBase"));
        g_list_free(kids);
        return found;
    };
    host->ShowDevToolsIn(box);
    // Both are awaited, as the state alone would also be true for an inspector that opened in a
    // separate window.
    ASSERT_TRUE(RunUntil([&] { return host->IsDevToolsShown() && inspectorInBox(); }));
    host->CloseDevTools();
    // The view must have left the box before the form is destroyed, so that closing is tested by
    // itself and not as a side effect of destroying the container.
    EXPECT_TRUE(RunUntil([&] { return !host->IsDevToolsShown() && !inspectorInBox(); }));
    gtk_widget_destroy(form);
}

// Holds the outcome of one dialog. The separate flag is needed because an empty list of paths is a
// valid outcome, that of a dismissed dialog.
class TKeepPaths : public CefRefCounted<ICefRunFileDialogCallback> {
public:
    void OnFileDialogDismissed(CefRefPtr<ICefBrowserHost>, const std::vector<std::string>& p) override {
        paths = p;
        done = true;
    }
    bool done = false;
    std::vector<std::string> paths;
};

// The browser's file dialogs are the ui layer's: an injected answer answers them.
TEST_F(EngineGui, FileDialogIsAnsweredThroughTheUiLayer) {
    auto w = OpenIndex();
    auto host = w->client->browser->GetHost();
    std::vector<ui::TFileDialogOptions> asked;
    // The answer replaces the real dialog, so no window waits for a user. It records the options
    // it was given and returns two paths for the multiple choice and none for the other modes.
    ui::SetFileDialogAnswer([&](const ui::TFileDialogOptions& o) {
        asked.push_back(o);
        return o.Mode == ui::TFileDialogMode::fdOpenMultiple ? std::vector<std::string>{"/tmp/a.txt", "/tmp/b.txt"}
                                                             : std::vector<std::string>{};
    });
    const struct {
        TCefFileDialogMode mode;
        ui::TFileDialogMode uiMode;
        std::vector<std::string> paths;
    } cases[] = {{FILE_DIALOG_OPEN_MULTIPLE, ui::TFileDialogMode::fdOpenMultiple, {"/tmp/a.txt", "/tmp/b.txt"}},
                 {FILE_DIALOG_SAVE, ui::TFileDialogMode::fdSave, {}},
                 {FILE_DIALOG_OPEN, ui::TFileDialogMode::fdOpen, {}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mode);
        CefRefPtr<TKeepPaths> cb(new TKeepPaths);
        // Emptied for each round, so that the count of one below proves a single question per
        // call.
        asked.clear();
        host->RunFileDialog(k.mode, "Pick", "x.txt", {".txt", "text/plain"}, cb);
        ASSERT_TRUE(RunUntil([&] { return cb->done; }));
        EXPECT_EQ(cb->paths, k.paths);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].Mode, k.uiMode);
        EXPECT_EQ(asked[0].Title, "Pick");
        EXPECT_EQ(asked[0].DefaultName, "x.txt");
        EXPECT_EQ(asked[0].Filters, (std::vector<std::string>{".txt", "text/plain"}));
    }
    // The installed answer refers to a local variable of this test, so it has to be taken out
    // before the test returns.
    ui::SetFileDialogAnswer(nullptr);
}

TEST_F(EngineGui, ScreenshotOfTheWindowShowsTheRenderedPage) {
    auto w = OpenIndex();
    // A finished load does not mean that the page has been drawn, so the main loop runs on for a
    // moment before the window is read.
    RunFor(300);
    GdkWindow* gw = gtk_widget_get_window(w->window);
    ASSERT_NE(gw, nullptr);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gw, 0, 0, gdk_window_get_width(gw), gdk_window_get_height(gw));
    ASSERT_NE(shot, nullptr);
    // Halfway across and three quarters down lies plain background, clear of the marker text and
    // the small frame at the top. In a window of 800 by 600, for instance, this is the point 400,
    // 450.
    const int x = gdk_pixbuf_get_width(shot) / 2, y = gdk_pixbuf_get_height(shot) * 3 / 4;
    // Rows may be padded and a pixel may have three or four bytes, so the position is computed
    // from the row stride and the channel count. The first three bytes are red, green and blue.
    const guchar* p = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) + x * gdk_pixbuf_get_n_channels(shot);
    // The page's background is #ff0000. The limits leave some room for colour conversion on the
    // display.
    EXPECT_GT(p[0], 200);
    EXPECT_LT(p[1], 60);
    EXPECT_LT(p[2], 60);
    g_object_unref(shot);
}

TEST_F(EngineGui, CloseTellsTheClient) {
    auto w = OpenIndex();
    w->client->browser->GetHost()->CloseBrowser(true);
    // Waits for the client to be told, as the news of the closing may come after CloseBrowser has
    // returned.
    EXPECT_TRUE(RunUntil([&] { return w->client->closed; }));
}

}  // namespace

namespace {

TEST_F(EngineGui, RoutedHttpsAddressesReachTheResourceHandler) {
    TBrowserWindow w("https://routed.test/doc.html");
    auto& c = *w.client;
    // The fetch and the script file report in no fixed order, so both are awaited. "rfetch" also
    // matches the page's error report, which the next check would then show.
    ASSERT_TRUE(RunUntil([&] { return c.HasReport("rfetch") && c.HasReport("rjs"); }));
    EXPECT_EQ(c.Report("rfetch"), "rfetch:POST|r|rb");
    ASSERT_TRUE(RunUntil([&] { return c.MainLoaded("https://routed.test/doc.html"); }));
    for (const auto& l : c.loadEnds) {
        if (l.main) {
            EXPECT_EQ(l.status, 200);
        }
    }
    // The browser side shows the address as the page asked for it.
    EXPECT_EQ(c.browser->GetMainFrame()->GetUrl(), "https://routed.test/doc.html");
    // Reduces the log to one entry per address, with the type told last. The client records -1
    // when it is asked on a thread other than the engine's IO thread, so the type checks below
    // also prove the right thread.
    std::map<std::string, int> asked;
    for (const auto& [url, type] : c.Routed()) asked[url] = type;
    ASSERT_EQ(asked.count("https://routed.test/doc.html"), 1u);
    EXPECT_EQ(asked["https://routed.test/doc.html"], RT_MAIN_FRAME);
    ASSERT_EQ(asked.count("https://routed.test/r.js"), 1u) << "a relative address of a routed page is routed too";
    EXPECT_EQ(asked["https://routed.test/r.js"], RT_SCRIPT);
    EXPECT_EQ(asked.count("https://routed.test/echo"), 1u);
}

}  // namespace

namespace {

// The menu items WebKit shows, found among the toplevel windows.
std::vector<GtkWidget*> ShownMenuItems() {
    std::vector<GtkWidget*> items;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t; t = t->next) {
        // GTK shows each menu as the only child of a popup window of its own, so the menus are
        // found through the toplevels. Menus that exist but are not on the screen are passed over
        // by the mapped check.
        GtkWidget* child = GTK_IS_BIN(t->data) ? gtk_bin_get_child(GTK_BIN(t->data)) : nullptr;
        if (!child || !GTK_IS_MENU(child) || !gtk_widget_get_mapped(child)) continue;
        GList* kids = gtk_container_get_children(GTK_CONTAINER(child));
        for (GList* k = kids; k; k = k->next) items.push_back(GTK_WIDGET(k->data));
        g_list_free(kids);
    }
    g_list_free(tops);
    return items;
}

TEST_F(EngineGui, ContextMenuIsTheClientsAndReportsItsCommand) {
    auto w = OpenIndex();
    auto& c = *w->client;
    GtkWidget* view = static_cast<GtkWidget*>(c.browser->GetHost()->GetWindowHandle());
    GdkWindow* gw = gtk_widget_get_window(view);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gw)));
    // Builds a right click at 100, 200 by hand and hands it straight to the view, so the real
    // pointer need not move. Press and release are both sent, as a real click has both.
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* ev = gdk_event_new(type);
        // gdk_event_free drops a reference to the window, so the event must be given one of its
        // own.
        ev->button.window = GDK_WINDOW(g_object_ref(gw));
        ev->button.button = 3;
        ev->button.x = 100;
        ev->button.y = 200;
        ev->button.time = GDK_CURRENT_TIME;
        // An event made by hand has no device until one is set, and code that handles the click
        // may ask for it.
        gdk_event_set_device(ev, pointer);
        gtk_widget_event(view, ev);
        gdk_event_free(ev);
    }
    ASSERT_TRUE(RunUntil([&] { return !c.menuPage.empty(); }));
    EXPECT_EQ(c.menuPage, kIndex);
    EXPECT_GT(c.engineItems, 0) << "the engine's own entries are offered first";
    std::vector<GtkWidget*> items;
    // The list is filled anew at each poll, so the widgets used below are those of the poll that
    // found all three entries.
    ASSERT_TRUE(RunUntil([&] { items = ShownMenuItems(); return items.size() == 3; }));
    EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(items[1]));
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[2])), "Custom");
    // Activating the entry takes the place of a click on it and must bring its command number, 7,
    // to the client exactly once.
    gtk_menu_item_activate(GTK_MENU_ITEM(items[2]));
    ASSERT_TRUE(RunUntil([&] { return !c.commands.empty(); }));
    EXPECT_EQ(c.commands, std::vector<int>{7});
}

}  // namespace

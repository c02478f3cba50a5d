/*
 * Checks the request, response, post data, context and plugin library objects directly, without a
 * page behind them. Objects are built with null where a browser or engine part would go, so the
 * cases cover conversions, copying, error texts and what still works without those parts.
 * RequestFor makes the engine-backed request that the request tests start from, S turns wide
 * results into UTF-8 for comparison, and ErrorOf turns a thrown error into text that can be
 * compared.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Hostcore/native/NativePluginLibrary.h"
#include "Hostcore/native/WebContext.h"
#include "Hostcore/native/WebRequest.h"
#include "Hostcore/native/WebResponse.h"
#include "platform/Error.h"
#include "platform/MainThread.h"
#include "platform/MessageLoop.h"
#include "platform/Modules.h"

namespace fs = std::filesystem;

namespace {

template <class F>
std::string ErrorOf(F&& fn) {
    try {
        fn();
    } catch (const ECorvane& e) {
        return e.what();
    }
    return "<none>";
}

// UTF-8 lets the expectations stay plain byte strings, such as "\xE6\x96\x87" for U+6587.
std::string S(const WideString& w) { return Utf8(w); }

// The query goes to the constructor on its own, apart from the URL, so tests of parameters give
// the same text in both places.
TIntfPtr<TWebRequest> RequestFor(const std::string& url, const std::string& query = "") {
    engine::CefRefPtr<engine::ICefRequest> r = engine::CefRequestCreate();
    r->SetUrl(url);
    // The values are picked to show rules: "%41" must come back decoded as "text/xA", and of the
    // two X-Two values the first, "1", must win.
    r->SetHeaderMap({{"Content-Type", "text/x%41"}, {"X-Two", "1"}, {"X-Two", "2"}});
    // Cookie site and flags are set so that the test of New can see them carried over to the new
    // request.
    r->SetFirstPartyForCookies("native://public/index.html");
    r->SetFlags(engine::UR_FLAG_SKIP_CACHE);
    return TIntfPtr<TWebRequest>(new TWebRequest(r, nullptr, nullptr, query));
}

}  // namespace

TEST(WebPostData, TypedValuesAndTheirMimeTypes) {
    TIntfPtr<TWebResponse> response(new TWebResponse);
    // Raw interface pointers returned by getters are wrapped with Adopt in these tests, while
    // objects fresh from new go through the constructor.
    TIntfPtr<IWebPostData> body = TIntfPtr<IWebPostData>::Adopt(response->GetBody());
    // All cases share one body and one response, so each setter has to replace the text and the
    // mime type left by the case before. 1.0 / 3 shows that a double is written with 15
    // significant digits.
    struct Case { std::function<void()> set; const char *text, *mime; } cases[] = {
        {[&] { body->SetI(5); }, "5", "application/integer"},
        {[&] { body->SetB(false); }, "false", "application/boolean"},
        {[&] { body->SetD(-0.1); }, "-0.1", "application/float"},
        {[&] { body->SetD(1.0 / 3); }, "0.333333333333333", "application/float"},
        {[&] { body->SetJSON(u"{\"a\":1}"); }, "{\"a\":1}", "application/json"},
        {[&] { body->SetS(u"\u6587"); }, "\xE6\x96\x87", "text/plain"},
        {[&] { body->SetDT(45356.588298611111); }, "2024/03/05 14:07:09", "application/datetime"},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(S(body->GetS()), c.text);
        // The mime type is read from the response although the setter ran on the body: the body
        // passes its type on to its owner.
        EXPECT_EQ(S(response->GetMimeType()), c.mime) << c.text;
    }
    // Relies on the date case being the last in the table. The text holds whole seconds only, so
    // the value read back may differ slightly; 1e-6 of a day is about 0.09 seconds.
    EXPECT_NEAR(body->GetDT(), 45356.588298611111, 1e-6);
    // A request body notifies no mime type.
    TIntfPtr<TWebRequest> request = RequestFor("native://public/a.dll/C");
    TIntfPtr<IWebPostData> posted = TIntfPtr<IWebPostData>::Adopt(request->GetBody());
    posted->SetI(5);
    EXPECT_EQ(S(posted->GetS()), "5");
}

TEST(WebPostData, GettersOnTextThatDoesNotConvert) {
    // With neither an element nor anyone to notify, the body works on its own bytes alone.
    TIntfPtr<TWebPostData> body(new TWebPostData(nullptr, nullptr));
    // One text is read through four getters. "1.5" is true and 1.5 but 0 as an integer;
    // "99999999999" does not fit 32 bits, so the integer is 0 while the double keeps it. A date
    // needs slashes and a real day: "2024/3/5" gives day 45356, 30 February and dashes give 0.
    struct Case { const char* text; bool b; int i; double d; double dt; } cases[] = {
        {"TRUE", true, 0, 0, 0},      {"false", false, 0, 0, 0},   {"0", false, 0, 0, 0},
        {"-2", true, -2, -2, 0},      {" 7 ", true, 7, 7, 0},      {"1.5", true, 0, 1.5, 0},
        {"abc", false, 0, 0, 0},      {"", false, 0, 0, 0},        {"99999999999", true, 0, 99999999999.0, 0},
        {"2024/3/5", false, 0, 0, 45356}, {"2024/02/30 10:00", false, 0, 0, 0}, {"2024-03-05", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The length excludes the terminating zero, so the empty text sets a body of no bytes.
        body->SetBytes(static_cast<std::uint32_t>(std::strlen(c.text)), c.text);
        EXPECT_EQ(body->GetB(), c.b) << c.text;
        EXPECT_EQ(body->GetI(), c.i) << c.text;
        EXPECT_DOUBLE_EQ(body->GetD(), c.d) << c.text;
        EXPECT_DOUBLE_EQ(body->GetDT(), c.dt) << c.text;
    }
}

TEST(WebPostData, FileBodiesReadInPiecesAndSaveWhole) {
    // The process id keeps test programs that run at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("webpost_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "upload.bin").string();
    // The temporary stream closes at the end of this statement, so the ten bytes are in the file
    // before the body looks at it.
    std::ofstream(file, std::ios::binary) << "0123456789";
    engine::CefRefPtr<engine::ICefPostDataElement> element = engine::CefPostDataElementCreate();
    element->SetToFile(file);
    TIntfPtr<TWebPostData> body(new TWebPostData(element, nullptr));
    EXPECT_EQ(body->GetSize(), 10u);
    char half[5];
    // Each call continues where the last one ended: first "01234", then "56789".
    EXPECT_EQ(body->GetBytes(5, half), 5u);
    EXPECT_EQ(std::string(half, 5), "01234");
    EXPECT_EQ(body->GetBytes(5, half), 5u);
    EXPECT_EQ(std::string(half, 5), "56789");
    // Neither "new" nor "deeper" exists yet, so saving has to make the folders.
    const std::string saved = (dir / "new/deeper/copy.bin").string();
    // Both halves have been read by now, yet the whole file must be saved: the reading position
    // does not count here.
    body->SaveBtyesToFile(Utf16(saved));
    std::ifstream in(saved, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "0123456789");
    body->Clear();
    EXPECT_EQ(body->GetSize(), 0u);
    // Searching with rfind from position 0 tests only the start of the message, since the rest may
    // vary with the path.
    EXPECT_EQ(ErrorOf([&] { body->SetBytesFromFile(Utf16((dir / "missing").string())); }).rfind("cannot read file", 0), 0u);
    fs::remove_all(dir);
}

TEST(WebResponse, StatusHelpersAndAssign) {
    // One response runs through the whole table, so every helper must overwrite the status and
    // text of the one before. An empty argument selects the default text: "" gives "server
    // error!", "x" gives "server error: x".
    TIntfPtr<TWebResponse> r(new TWebResponse);
    struct Case { std::function<void()> act; int status; const char* text; } cases[] = {
        {[&] { r->OK(u""); }, 200, "OK"},
        {[&] { r->OK(u"fine"); }, 200, "fine"},
        {[&] { r->Error(u""); }, 500, "server error!"},
        {[&] { r->Error(u"x"); }, 500, "server error: x"},
        {[&] { r->BadRequest(u""); }, 400, "bad request!"},
        {[&] { r->BadRequest(u"x"); }, 400, "bad request: x"},
        {[&] { r->RedirectTo(u"native://public/b.html", 302); }, 302, "redirect"},
        {[&] { r->UpdateFmt(404, u"[%s] not found [%d]!", {TVarRec::Wide(u"Cls"), TVarRec::Integer(7)}); }, 404,
         "[Cls] not found [7]!"},
    };
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(r->GetStatus(), c.status);
        EXPECT_EQ(S(r->GetStatusText()), c.text);
    }
    // The last case left status 404.
    EXPECT_FALSE(r->IsOK());
    // The redirect case of the table gave r an address of its own, so a different one here shows
    // whether Assign touches it.
    TIntfPtr<TWebResponse> other(new TWebResponse);
    other->RedirectTo(u"native://public/elsewhere", 301);
    other->Headers().Append(u"X-A", u"1");
    // Set after the redirect, so the JSON mime type is the one that Assign has to bring over.
    TIntfPtr<IWebPostData>::Adopt(other->GetBody())->SetJSON(u"{}");
    r->Assign(other.get());
    EXPECT_EQ(S(r->GetRedirectUrl()), "native://public/b.html");  // not copied
    EXPECT_EQ(r->GetStatus(), 301);
    EXPECT_EQ(S(r->GetMimeType()), "application/json");
    other->Headers().Append(u"X-B", u"2");  // shared, not copied
    EXPECT_EQ(S(r->GetHeader(u"X-B")), "2");
    EXPECT_EQ(S(TIntfPtr<IWebPostData>::Adopt(r->GetBody())->GetS()), "{}");
}

TEST(WebRequest, ParametersHeadersAndRelativeUrls) {
    // Each row shows one parsing rule. "%2541" becomes "%41" and then "A"; the first of two equal
    // names wins; an empty piece between two "&" is skipped; a name without "=" has an empty
    // value; "%u6587" is one character and "+" stays a plus.
    struct Case { const char *query, *name, *value; } cases[] = {
        {"a=%2541", "a", "A"},  // decoded twice
        {"a=1&a=2", "a", "1"},
        {"a&&b=2", "b", "2"},
        {"a&&b=2", "a", ""},
        {"x=%u6587+y", "x", "\xE6\x96\x87+y"},
        {"", "a", ""},
    };
    for (const Case& c : cases) {
        TIntfPtr<TWebRequest> r = RequestFor("native://public/t.dll/Cls?" + std::string(c.query), c.query);
        EXPECT_EQ(S(r->GetParam(Utf16(c.name))), c.value) << c.query;
    }
    TIntfPtr<TWebRequest> r = RequestFor("native://public/t.dll/Cls?y=1", "y=1");
    EXPECT_EQ(TIntfPtr<IWebStringMap>::Adopt(r->GetParamMap())->GetLength(), 1);
    EXPECT_EQ(S(r->GetContentType()), "text/xA");
    EXPECT_EQ(S(r->GetHeader(u"X-Two")), "1");
    // The relative part is joined behind "/../" and the result is not folded, so "Cls/.." stays in
    // the address.
    EXPECT_EQ(S(r->RelativeUrl(u"img/x.png")), "native://public/t.dll/Cls/../img/x.png");
    // Characters outside ASCII are written as percent-encoded UTF-8 with lower-case hex digits.
    EXPECT_EQ(S(r->RelativeUrl(u"\u6587.png")), "native://public/t.dll/Cls/../%e6%96%87.png");

    // The header list alternates names and values. The space in the address stays as it is, while
    // U+6587 is encoded.
    TIntfPtr<IWebRequest> made = TIntfPtr<IWebRequest>::Adopt(r->New(u"POST", u"b \u6587", {u"X-A", u"1"}, false));
    // Implementor returns an untyped pointer, so this cast holds only because New made the object
    // as a TWebRequest.
    engine::CefRefPtr<engine::ICefRequest> engineMade = static_cast<TWebRequest*>(made->Implementor())->EngineRequest();
    EXPECT_EQ(engineMade->GetUrl(), "b %e6%96%87");
    EXPECT_EQ(engineMade->GetMethod(), "POST");
    EXPECT_EQ(engineMade->GetFlags(), engine::UR_FLAG_SKIP_CACHE);
    EXPECT_EQ(engineMade->GetFirstPartyForCookies(), "native://public/index.html");
    // Only the listed header is there: with false as the last argument, the Content-Type and X-Two
    // of the original are not taken along.
    EXPECT_EQ(engineMade->GetHeaderMap(), (engine::TCefStringMultimap{{"X-A", "1"}}));
    // A list of one has a name without a value, so it is refused instead of being cut short.
    EXPECT_EQ(ErrorOf([&] { r->New(u"GET", u"x", {u"odd"}, true); }), "the count of AHeaders is not correct!");
    EXPECT_EQ(ErrorOf([&] { RequestFor("not a url")->RelativeUrl(u"x"); }), "Self.Url not correct!");

    r->SetSubPath(u"Cls");
    // Invalidate cuts off the calls that need the engine's request. The sub path and parameter
    // string are fields of the object and remain readable, while the calls listed below must
    // throw.
    r->Invalidate();
    EXPECT_FALSE(r->IsValid());
    EXPECT_EQ(S(r->GetSubPath()), "Cls");  // the fields outlive the call
    EXPECT_EQ(S(r->GetParamStr()), "y=1");
    for (auto use : std::vector<std::function<void()>>{[&] { r->GetUrl(); }, [&] { r->GetMethod(); },
                                                       [&] { r->GetParam(u"y"); }, [&] { r->GetBody(); },
                                                       [&] { r->RelativeUrl(u"x"); }, [&] { r->SetUrl(u"x"); }})
        EXPECT_EQ(ErrorOf(use), "request is invalid!");
}

TEST(WebRequest, OnlyTheFrameworksOwnRequestsArePerformed) {
    // A complete IWebRequest that is not a TWebRequest. The stubs return empty values because the
    // request has to be refused before it is performed.
    class TForeign : public TInterfacedObject<IWebRequest> {
    public:
        // Returns its own address, as a foreign class would; Request must not take that for one of
        // the framework's objects.
        void* Implementor() override { return this; }
        WideString GetUrl() override { return u"native://public/a.txt"; }
        TURLParts GetURLParts() override { return {}; }
        WideString GetContentType() override { return {}; }
        WideString GetParam(const WideString&) override { return {}; }
        WideString GetParamStr() override { return {}; }
        IWebStringMap* GetParamMap() override { return nullptr; }
        WideString GetMethod() override { return u"GET"; }
        WideString GetSubPath() override { return {}; }
        IWebPostData* GetBody() override { return nullptr; }
        WideString GetHeader(const WideString&) override { return {}; }
        IWebStringMap* GetHeaderMap() override { return nullptr; }
        void SetUrl(const WideString&) override {}
        void SetURLParts(const TURLParts&) override {}
        void SetParamStr(const WideString&) override {}
        void SetMethod(const WideString&) override {}
        void SetSubPath(const WideString&) override {}
        WideString RelativeUrl(const WideString&) override { return {}; }
        IWebRequest* New(const WideString&, const WideString&, const std::vector<WideString>&, bool) override { return nullptr; }
        IWebResponse* Request(IWebRequest*) override { return nullptr; }
        IWebResponse* Request(const WideString&, const WideString&, const std::vector<WideString>&, bool) override { return nullptr; }
        bool IsValid() override { return true; }
    };
    TIntfPtr<TWebRequest> r = RequestFor("native://public/t.dll/Cls");
    TIntfPtr<IWebRequest> foreign(new TForeign);
    EXPECT_EQ(ErrorOf([&] { r->Request(foreign.get()); }), "the request was not made by the framework!");
    // This one does come from the framework, so it passes the origin check and must be stopped by
    // the validity check instead.
    TIntfPtr<IWebRequest> made = TIntfPtr<IWebRequest>::Adopt(r->New(u"GET", u"x", {}, true));
    static_cast<TWebRequest*>(made->Implementor())->Invalidate();
    EXPECT_EQ(ErrorOf([&] { r->Request(made.get()); }), "request is invalid!");
}

TEST(WebContext, SessionsMainThreadWorkAndDialogArguments) {
    TIntfPtr<TWebContext> context(new TWebContext(nullptr, nullptr));
    EXPECT_EQ(context->GetFrameID(), 0);
    // Without a plugin there is no session to hand out, so the call throws rather than returning
    // null.
    EXPECT_EQ(ErrorOf([&] { TIntfPtr<IWebSession>::Adopt(context->GetSession()); }), "the plugin has been destoryed!");
    auto plugin = std::make_shared<TNativePlugin>();
    context->SetPlugin(plugin);
    // Added through the context and read through the plugin, which shows that both reach the same
    // session. "%41" is stored decoded, as "A".
    TIntfPtr<IWebSession>::Adopt(context->GetSession())->Append(u"k", u"%41");
    EXPECT_EQ(S(TIntfPtr<IWebSession>::Adopt(plugin->Session())->GetEnumerate(u"k")), "A");
    // The local pointer keeps the plugin alive, so the error that follows depends on the context's
    // link and not on the plugin's life.
    context->SetPlugin(nullptr);
    EXPECT_EQ(ErrorOf([&] { TIntfPtr<IWebSession>::Adopt(context->GetSession()); }), "the plugin has been destoryed!");
    EXPECT_EQ(context->OpenModalWindow(u"x", 1, 1), -1);

    // From another thread, InMainThread work runs on this (the main) thread while the caller waits.
    std::thread::id ranOn, inCaller;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // The lambda captures nothing, so it converts to a plain function pointer; the place for
        // the result travels as the void pointer beside it.
        auto record = [](void* p) { *static_cast<std::thread::id*>(p) = std::this_thread::get_id(); };
        context->Invoke({record, &ranOn}, true);
        context->Invoke({record, &inCaller}, false);
        // Set last, because the loop below must keep handling messages until the first Invoke has
        // returned. Joining without that loop would leave both threads waiting for each other.
        done = true;
    });
    while (!done) platform::ProcessPendingMessages();
    // Must be read before join: a joined std::thread no longer has the id of its thread.
    const std::thread::id workerId = worker.get_id();
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(inCaller, workerId);

    class TNoCallback : public TInterfacedObject<IWebRunFileDialogCallback> {
        void OnFileDialogDismissed(const WideString&) override {}
    };
    TIntfPtr<IWebRunFileDialogCallback> cb(new TNoCallback);
    // Bad dialog arguments, here the filter ";;" and below a missing callback, must raise an
    // error; the wording is left open.
    EXPECT_NE(ErrorOf([&] { context->OpenFileDialog(u"t", u"", u";;", cb.get()); }), "<none>");
    EXPECT_NE(ErrorOf([&] { context->SaveFileDialog(u"t", u"", u".txt", nullptr); }), "<none>");
}

TEST(NativePluginLibrary, TheProgramItselfIsNotLoadedAgain) {
    TNativePlugin self;
    // Given the path of the running program, the library object must end up with the program's own
    // handle, not a second copy.
    ASSERT_TRUE(self.LoadPlugin(platform::ProgramPath()));
    // dlopen with null returns the handle of the main program. It takes a reference of its own,
    // which the dlclose below gives back.
    void* program = dlopen(nullptr, RTLD_NOW);
    EXPECT_EQ(self.Handle(), program);
    dlclose(program);
    TNativePlugin missing;
    // A failed load is reported by false and LastError, not by an exception.
    EXPECT_FALSE(missing.LoadPlugin("/nonexistent/libX.so"));
    EXPECT_NE(missing.LastError().find("libX.so"), std::string::npos);
    EXPECT_FALSE(missing.LoadPlugin("relative/libX.so"));
}

/*
 * Calls a plug-in library through its two exported entries, with the framework's own request,
 * response and context objects but without the scheme in between. Call runs NativeLoadResource on
 * a second thread while the test's thread serves the message loop, because methods may have to run
 * on that thread. Tests read the outcome from the status, headers and body of the response. The
 * library keeps counters and a singleton between calls, so tests compare values before and after
 * instead of relying on absolute numbers. The last test uses the entries linked into this program
 * itself.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Hostcore/native/WebContext.h"
#include "Hostcore/native/WebRequest.h"
#include "Hostcore/native/WebResponse.h"
#include "platform/MessageLoop.h"
#include "shared/native/WebNativeCall.h"

namespace {

// A thread id has no numeric value of its own, so its hash is written out. The result can be
// compared with the thread header only because the library writes the same form.
std::string ThreadText(std::thread::id id) { return std::to_string(std::hash<std::thread::id>()(id)); }

// The framework's own objects, as the scheme hands them to a plug-in.
TIntfPtr<TWebRequest> NewRequest(const std::string& url, const std::string& subPath, const std::string& method) {
    engine::CefRefPtr<engine::ICefRequest> r = engine::CefRequestCreate();
    r->SetUrl(url);
    r->SetMethod(method);
    TIntfPtr<TWebRequest> request(new TWebRequest(r, nullptr, nullptr, ""));
    // The sub-path is given apart from the URL; the entry looks up the class by it.
    request->SetSubPath(Utf16(subPath));
    return request;
}

// Gives the response's texts as UTF-8 for comparison with plain literals; the arrow reaches
// everything else on the framework object.
struct TResponseView {
    TIntfPtr<TWebResponse> r{new TWebResponse};
    std::string Text() const { return Utf8(r->GetStatusText()); }
    std::string Header(const char* name) const { return Utf8(r->GetHeader(Utf16(name))); }
    std::string Body() const { return r->Body().Bytes(); }
    TWebResponse* operator->() const { return r.get(); }
    TWebResponse* get() const { return r.get(); }
};

// A plug-in library loaded for one test, its entries bound by name.
class TLoadedPlugin {
public:
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a call. RTLD_LOCAL
    // keeps the library's symbols out of the global scope, which matters because a second library
    // and this program have entries of the same names.
    explicit TLoadedPlugin(const char* path) : FHandle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (!FHandle) return;
        LoadResource = reinterpret_cast<TNativeLoadResource>(dlsym(FHandle, "NativeLoadResource"));
        ResourceRequire = reinterpret_cast<TNativeResourceRequire>(dlsym(FHandle, "NativeResourceRequire"));
    }
    ~TLoadedPlugin() {
        // The entry pointers lead into the library and must not be used once it is closed.
        if (FHandle) dlclose(FHandle);
    }
    // A library that loads but lacks one of the two entries counts as not loaded.
    explicit operator bool() const { return FHandle && LoadResource && ResourceRequire; }

    TNativeLoadResource LoadResource = nullptr;
    TNativeResourceRequire ResourceRequire = nullptr;

private:
    void* FHandle;
};

// The starting values are the opposite of what a test has to prove: a true Result or a false
// CanUnload can only come from the call.
struct TAnswer {
    bool Result = false;
    bool CanUnload = true;
    TResponseView Response;
    std::string CallerThread;  // the thread that called the entry, as the engine's IO thread does
};

class NativePlugin : public ::testing::Test {
protected:
    // A failed assertion here makes gtest skip the test body, so no test calls through a null
    // entry.
    void SetUp() override { ASSERT_TRUE(FPlugin) << dlerror(); }

    // The entry is called on a thread of its own while this (the main) thread serves the loop.
    TAnswer Call(const std::string& subPath, const std::string& method, TLoadedPlugin* plugin = nullptr) {
        TIntfPtr<TWebContext> context{new TWebContext(nullptr, nullptr)};
        TIntfPtr<TWebRequest> request = NewRequest("native://public/t.dll/" + subPath, subPath, method);
        TAnswer answer;
        // Set as the last step of the thread. Joining straight away instead of looping would hang
        // on a method meant for the main thread, since nobody would serve the loop.
        std::atomic<bool> done{false};
        std::thread caller([&] {
            answer.CallerThread = ThreadText(std::this_thread::get_id());
            answer.Result = (plugin ? plugin : &FPlugin)
                                ->LoadResource(context.get(), request.get(), answer.Response.get(), answer.CanUnload);
            done = true;
        });
        while (!done) platform::ProcessPendingMessages();
        caller.join();
        return answer;
    }
    // The object that answers Counts is itself made but not yet freed when it reads the counters,
    // hence the 1 taken off: made 1 and freed 0 means 0 live objects.
    int Live() {
        TAnswer counts = Call("Plain", "Counts");
        return std::stoi(counts.Response.Header("made")) - std::stoi(counts.Response.Header("freed")) - 1;
    }

    // gtest builds a new fixture for each test, so each one opens the library anew and closes it
    // at its end.
    TLoadedPlugin FPlugin{NATIVE_TEST_PLUGIN};
};

}  // namespace

TEST_F(NativePlugin, RefusalsAndFailuresAreAnsweredAsErrors) {
    int before = Live();
    // Messages repeat the names as they were asked for, so an empty sub-path or method shows up as
    // empty brackets.
    struct Case { const char* subPath; const char* method; int status; const char* text; } cases[] = {
        {"Nope", "Hello", 404, "[Nope] not found!"},
        {"", "Hello", 404, "[] not found!"},
        {"Plain", "Bogus", 404, "[Plain] not found [Bogus] method!"},
        {"Single", "", 404, "[Single] not found [] method!"},
        {"Thrower", "Plain", 500, "server error: boom"},  // raised on the main thread
        {"Thrower", "Odd", 500, "server error!"},         // not an exception class at all
        {"InCaller", "Fail", 500, "server error: caller failed"},
    };
    for (auto c : cases) {
        TAnswer a = Call(c.subPath, c.method);
        // A false result still comes with a filled response: status and text are set by the entry,
        // not by its caller.
        EXPECT_FALSE(a.Result) << c.subPath << "." << c.method;
        EXPECT_EQ(a.Response->GetStatus(), c.status) << c.subPath << "." << c.method;
        EXPECT_EQ(a.Response.Text(), c.text);
    }
    EXPECT_EQ(Live(), before) << "objects of failed calls are freed";
}

TEST_F(NativePlugin, NamesIgnoreLetterCase) {
    // The first pair names its type, and the list's element type is deduced from it; the bare
    // braces after it could not be deduced alone.
    for (auto [cls, method] : {std::pair{"plain", "HELLO"}, {"PLAIN", "hello"}, {"pLaIn", "hElLo"}}) {
        TAnswer a = Call(cls, method);
        EXPECT_TRUE(a.Result) << cls << "." << method;
        EXPECT_EQ(a.Response->GetStatus(), 200);
    }
}

TEST_F(NativePlugin, PerCallObjectsStartZeroedAndAreFreed) {
    int before = Live();
    // The first round cannot show leftovers, so it takes the second and third to prove that no
    // fields carry over.
    for (int i = 0; i < 3; ++i) {
        TAnswer a = Call("Plain", "Hello");
        ASSERT_TRUE(a.Result);
        EXPECT_EQ(a.Response.Header("zeroed"), "yes") << "call " << i;  // the previous one set its fields
    }
    EXPECT_EQ(Live(), before);
}

TEST_F(NativePlugin, MethodsRunOnTheMainThreadUnlessTheClassRunsInTheCallersThread) {
    TAnswer main = Call("Plain", "Hello");
    EXPECT_EQ(main.Response.Header("thread"), ThreadText(std::this_thread::get_id()));
    TAnswer caller = Call("InCaller", "Where");
    EXPECT_EQ(caller.Response.Header("thread"), caller.CallerThread);
    // Makes the check above meaningful: with both on one thread, either way of running the method
    // would pass.
    EXPECT_NE(caller.CallerThread, ThreadText(std::this_thread::get_id()));
}

TEST_F(NativePlugin, SingletonKeepsOneObjectAndKeepsTheLibraryLoaded) {
    // The order matters. AllowUnload sticks, so the Hello after it reports true as well; once
    // Single has made its object, even Plain reports false.
    TAnswer allow = Call("Plain", "AllowUnload");
    EXPECT_TRUE(allow.CanUnload);
    EXPECT_TRUE(Call("Plain", "Hello").CanUnload);

    TAnswer first = Call("Single", "Next");
    TAnswer second = Call("Single", "nExT");
    EXPECT_TRUE(first.Result && second.Result);
    // The second call spells the method differently and still reaches the same object, whose count
    // goes up by exactly one.
    EXPECT_EQ(std::stoi(second.Response.Header("calls")), std::stoi(first.Response.Header("calls")) + 1);
    EXPECT_EQ(first.Response->GetStatus(), 0);  // the method set none; the scheme makes that 200
    EXPECT_FALSE(first.CanUnload);
    EXPECT_FALSE(second.CanUnload);
    EXPECT_FALSE(Call("Plain", "Hello").CanUnload);
}

TEST_F(NativePlugin, GlueScriptWithByteOrderMark) {
    TIntfPtr<TWebContext> context{new TWebContext(nullptr, nullptr)};
    TIntfPtr<TWebRequest> request = NewRequest("native://public/app/t.dll", "", "nrequire");
    TResponseView response;
    // Called on the test's thread without a loop, as the entry delivers the script without moving
    // to another thread.
    EXPECT_TRUE(FPlugin.ResourceRequire(context.get(), request.get(), response.get()));
    EXPECT_EQ(response->GetStatus(), 200);
    EXPECT_EQ(response.Text(), "OK");
    EXPECT_EQ(Utf8(response->GetMimeType()), "application/javascript");
    // The mark is gone, the upper-case placeholder replaced, the second one left as it is.
    EXPECT_EQ(response.Body(), "// glue\nnative.require(\"native://public/app/t.dll\");\nvar second = \"%url%\";\n");
}

TEST_F(NativePlugin, GlueScriptWithoutByteOrderMark) {
    TLoadedPlugin plain(NATIVE_TEST_PLUGIN_PLAIN);
    ASSERT_TRUE(plain) << dlerror();
    TIntfPtr<TWebContext> context{new TWebContext(nullptr, nullptr)};
    // The three escaped bytes are one character in UTF-8, so the URL has to survive the way
    // through UTF-16 and back.
    TIntfPtr<TWebRequest> request = NewRequest("native://public/\xE6\x96\x87/t.dll", "", "nrequire");
    TResponseView response;
    EXPECT_TRUE(plain.ResourceRequire(context.get(), request.get(), response.get()));
    // The literal is split after \xBC because a hex escape takes in all hex digits that follow,
    // and the b and e of the next word are such digits.
    EXPECT_EQ(response.Body(), "// Glue \xC3\xBC" "ber UTF-8\nnative.require(\"native://public/\xE6\x96\x87/t.dll\");\n");
}

TEST_F(NativePlugin, EachLibraryKeepsItsOwnRegistry) {
    TLoadedPlugin other(NATIVE_TEST_PLUGIN_PLAIN);
    ASSERT_TRUE(other) << dlerror();
    // The calls alternate between the libraries. With separate counts starting at 1 they give 1,
    // 1, 2, 2; one shared count would give 1, 2, 3, 4 and fail the third.
    int mine = std::stoi(Call("Single", "Next").Response.Header("calls"));
    int theirs = std::stoi(Call("Single", "Next", &other).Response.Header("calls"));
    EXPECT_EQ(std::stoi(Call("Single", "Next").Response.Header("calls")), mine + 1);
    EXPECT_EQ(std::stoi(Call("Single", "Next", &other).Response.Header("calls")), theirs + 1);
}

// This program carries the plug-in side with no class and no script, as the framework library does.
TEST(NativeEntriesWithoutClasses, AnswerNotFound) {
    TIntfPtr<TWebContext> context{new TWebContext(nullptr, nullptr)};
    TIntfPtr<TWebRequest> request = NewRequest("native://public/Hostcore.dll/Cls", "Cls", "GET");
    TResponseView response;
    // Starts as true, so the false expected below must have been written by the entry.
    bool canUnload = true;
    EXPECT_FALSE(NativeLoadResource(context.get(), request.get(), response.get(), canUnload));
    EXPECT_FALSE(canUnload);
    EXPECT_EQ(response->GetStatus(), 404);
    EXPECT_EQ(response.Text(), "[Cls] not found!");

    // A new response, since the first already holds a 404 that would hide an entry that sets
    // nothing.
    TResponseView glue;
    EXPECT_FALSE(NativeResourceRequire(context.get(), request.get(), glue.get()));
    EXPECT_EQ(glue->GetStatus(), 404);
    EXPECT_EQ(glue.Text(), "resource [NativeRequire.js] not found!");

    // Null objects are answered with false; there is no response to write a status to.
    EXPECT_FALSE(NativeLoadResource(nullptr, nullptr, nullptr, canUnload));
    EXPECT_FALSE(NativeResourceRequire(nullptr, nullptr, nullptr));
}

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "FakeHost.h"
#include "shared/native/WebNativeCall.h"

namespace {

std::string ThreadText(std::thread::id id) { return std::to_string(std::hash<std::thread::id>()(id)); }

// A plug-in library loaded for one test, its entries bound by name.
class TLoadedPlugin {
public:
    explicit TLoadedPlugin(const char* path) : FHandle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (!FHandle) return;
        LoadResource = reinterpret_cast<TNativeLoadResource>(dlsym(FHandle, "NativeLoadResource"));
        ResourceRequire = reinterpret_cast<TNativeResourceRequire>(dlsym(FHandle, "NativeResourceRequire"));
    }
    ~TLoadedPlugin() {
        if (FHandle) dlclose(FHandle);
    }
    explicit operator bool() const { return FHandle && LoadResource && ResourceRequire; }

    TNativeLoadResource LoadResource = nullptr;
    TNativeResourceRequire ResourceRequire = nullptr;

private:
    void* FHandle;
};

struct TAnswer {
    bool Result = false;
    bool CanUnload = true;
    TIntfPtr<FakeResponse> Response;
    std::vector<bool> Invokes;
};

class NativePlugin : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FPlugin) << dlerror(); }

    TAnswer Call(const std::string& subPath, const std::string& method, TLoadedPlugin* plugin = nullptr) {
        TIntfPtr<FakeContext> context{new FakeContext(FMain)};
        TIntfPtr<FakeRequest> request{new FakeRequest(u"native://public/t.dll/" + Wide(subPath), Wide(subPath), Wide(method))};
        TAnswer answer;
        answer.Response = TIntfPtr<FakeResponse>(new FakeResponse);
        answer.Result = (plugin ? plugin : &FPlugin)
                            ->LoadResource(context.get(), request.get(), answer.Response.get(), answer.CanUnload);
        answer.Invokes = context->Invokes;
        return answer;
    }
    int Live() {
        TAnswer counts = Call("Plain", "Counts");
        return std::stoi(counts.Response->Header("made")) - std::stoi(counts.Response->Header("freed")) - 1;
    }

    FakeMainThread FMain;
    TLoadedPlugin FPlugin{NATIVE_TEST_PLUGIN};
};

}  // namespace

TEST_F(NativePlugin, RefusalsAndFailuresAreAnsweredAsErrors) {
    int before = Live();
    struct Case { const char* subPath; const char* method; int status; const char* text; bool ran; } cases[] = {
        {"Nope", "Hello", 404, "[Nope] not found!", false},
        {"", "Hello", 404, "[] not found!", false},
        {"Plain", "Bogus", 404, "[Plain] not found [Bogus] method!", false},
        {"Single", "", 404, "[Single] not found [] method!", false},
        {"Thrower", "Plain", 500, "server error: boom", true},  // raised on the main thread
        {"Thrower", "Odd", 500, "server error!", true},         // not an exception class at all
        {"InCaller", "Fail", 500, "server error: caller failed", true},
    };
    for (auto c : cases) {
        TAnswer a = Call(c.subPath, c.method);
        EXPECT_FALSE(a.Result) << c.subPath << "." << c.method;
        EXPECT_EQ(a.Response->GetStatus(), c.status) << c.subPath << "." << c.method;
        EXPECT_EQ(a.Response->Text(), c.text);
        EXPECT_EQ(a.Invokes.empty(), !c.ran) << c.subPath << "." << c.method;
    }
    EXPECT_EQ(Live(), before) << "objects of failed calls are freed";
}

TEST_F(NativePlugin, NamesIgnoreLetterCase) {
    for (auto [cls, method] : {std::pair{"plain", "HELLO"}, {"PLAIN", "hello"}, {"pLaIn", "hElLo"}}) {
        TAnswer a = Call(cls, method);
        EXPECT_TRUE(a.Result) << cls << "." << method;
        EXPECT_EQ(a.Response->GetStatus(), 200);
    }
}

TEST_F(NativePlugin, PerCallObjectsStartZeroedAndAreFreed) {
    int before = Live();
    for (int i = 0; i < 3; ++i) {
        TAnswer a = Call("Plain", "Hello");
        ASSERT_TRUE(a.Result);
        EXPECT_EQ(a.Response->Header("zeroed"), "yes") << "call " << i;  // the previous one set its fields
    }
    EXPECT_EQ(Live(), before);
}

TEST_F(NativePlugin, MethodsRunOnTheMainThreadUnlessTheClassRunsInTheCallersThread) {
    TAnswer main = Call("Plain", "Hello");
    EXPECT_EQ(main.Response->Header("thread"), ThreadText(FMain.Id()));
    EXPECT_EQ(main.Invokes, std::vector<bool>{true});
    TAnswer caller = Call("InCaller", "Where");
    EXPECT_EQ(caller.Response->Header("thread"), ThreadText(std::this_thread::get_id()));
    EXPECT_EQ(caller.Invokes, std::vector<bool>{false});
}

TEST_F(NativePlugin, SingletonKeepsOneObjectAndKeepsTheLibraryLoaded) {
    TAnswer allow = Call("Plain", "AllowUnload");
    EXPECT_TRUE(allow.CanUnload);
    EXPECT_TRUE(Call("Plain", "Hello").CanUnload);

    TAnswer first = Call("Single", "Next");
    TAnswer second = Call("Single", "nExT");
    EXPECT_TRUE(first.Result && second.Result);
    EXPECT_EQ(std::stoi(second.Response->Header("calls")), std::stoi(first.Response->Header("calls")) + 1);
    EXPECT_EQ(first.Response->GetStatus(), 0);  // the method set none; the scheme makes that 200
    EXPECT_FALSE(first.CanUnload);
    EXPECT_FALSE(second.CanUnload);
    EXPECT_FALSE(Call("Plain", "Hello").CanUnload);
}

TEST_F(NativePlugin, GlueScriptWithByteOrderMark) {
    TIntfPtr<FakeContext> context{new FakeContext(FMain)};
    TIntfPtr<FakeRequest> request{new FakeRequest(u"native://public/app/t.dll", u"", u"nrequire")};
    TIntfPtr<FakeResponse> response{new FakeResponse};
    EXPECT_TRUE(FPlugin.ResourceRequire(context.get(), request.get(), response.get()));
    EXPECT_EQ(response->GetStatus(), 200);
    EXPECT_EQ(response->Text(), "OK");
    EXPECT_EQ(Narrow(response->GetMimeType()), "application/javascript");
    // The mark is gone, the upper-case placeholder replaced, the second one left as it is.
    EXPECT_EQ(response->Body(), "// glue\nnative.require(\"native://public/app/t.dll\");\nvar second = \"%url%\";\n");
}

TEST_F(NativePlugin, GlueScriptWithoutByteOrderMark) {
    TLoadedPlugin plain(NATIVE_TEST_PLUGIN_PLAIN);
    ASSERT_TRUE(plain) << dlerror();
    TIntfPtr<FakeContext> context{new FakeContext(FMain)};
    TIntfPtr<FakeRequest> request{new FakeRequest(u"native://public/\u6587/t.dll", u"", u"nrequire")};
    TIntfPtr<FakeResponse> response{new FakeResponse};
    EXPECT_TRUE(plain.ResourceRequire(context.get(), request.get(), response.get()));
    EXPECT_EQ(response->Body(), "// Glue \xC3\xBC" "ber UTF-8\nnative.require(\"native://public/\xE6\x96\x87/t.dll\");\n");
}

TEST_F(NativePlugin, EachLibraryKeepsItsOwnRegistry) {
    TLoadedPlugin other(NATIVE_TEST_PLUGIN_PLAIN);
    ASSERT_TRUE(other) << dlerror();
    int mine = std::stoi(Call("Single", "Next").Response->Header("calls"));
    int theirs = std::stoi(Call("Single", "Next", &other).Response->Header("calls"));
    EXPECT_EQ(std::stoi(Call("Single", "Next").Response->Header("calls")), mine + 1);
    EXPECT_EQ(std::stoi(Call("Single", "Next", &other).Response->Header("calls")), theirs + 1);
}

// This program carries the plug-in side with no class and no script, as the framework library does.
TEST(NativeEntriesWithoutClasses, AnswerNotFound) {
    FakeMainThread mainThread;
    TIntfPtr<FakeContext> context{new FakeContext(mainThread)};
    TIntfPtr<FakeRequest> request{new FakeRequest(u"native://public/Hostcore.dll/Cls", u"Cls", u"GET")};
    TIntfPtr<FakeResponse> response{new FakeResponse};
    bool canUnload = true;
    EXPECT_FALSE(NativeLoadResource(context.get(), request.get(), response.get(), canUnload));
    EXPECT_FALSE(canUnload);
    EXPECT_EQ(response->GetStatus(), 404);
    EXPECT_EQ(response->Text(), "[Cls] not found!");

    TIntfPtr<FakeResponse> glue{new FakeResponse};
    EXPECT_FALSE(NativeResourceRequire(context.get(), request.get(), glue.get()));
    EXPECT_EQ(glue->GetStatus(), 404);
    EXPECT_EQ(glue->Text(), "resource [NativeRequire.js] not found!");

    EXPECT_FALSE(NativeLoadResource(nullptr, nullptr, nullptr, canUnload));
    EXPECT_FALSE(NativeResourceRequire(nullptr, nullptr, nullptr));
}

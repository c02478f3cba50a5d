// The engine seam without a display: typed argument lists and their byte form, the binding of
// the module's entries, and an engine that reports it cannot start.
#include <cmath>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include "engine/CefRequest.h"
#include "engine/CefValues.h"
#include "engine/EngineApi.h"
#include "platform/FileNames.h"
#include "platform/Modules.h"
#include "unit/platform_services/NoDisplay.h"

using namespace engine;

namespace {

// One message with an argument of each kind that is easy to lose in a byte form: the smallest
// integer, negative zero, a null, a text with a zero byte inside and an empty text.
CefRefPtr<ICefProcessMessage> Sample() {
    auto m = CefProcessMessageCreate("CallFun");
    auto a = m->GetArgumentList();
    a->SetString(0, "sys.Enc");
    // Written as a subtraction because 2147483648 doesn't fit in an int, so the plain negated
    // literal would have a wider type.
    a->SetInt(1, -2147483647 - 1);
    a->SetDouble(2, -0.0);
    a->SetBool(3, true);
    a->SetNull(4);
    // The length keeps the zero byte; without it the text would be just "a".
    a->SetString(5, std::string("a\0b", 3));
    a->SetString(6, "");
    a->SetInt(7, 42);
    return m;
}

TEST(EngineValues, ByteFormKeepsNameTypesAndValues) {
    auto m = Sample();
    auto back = ParseProcessMessage(SerializeProcessMessage(*m));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetName(), "CallFun");
    auto a = m->GetArgumentList(), b = back->GetArgumentList();
    ASSERT_EQ(b->GetSize(), a->GetSize());
    // Types are compared for the whole list, since a null, an empty text and a zero could
    // otherwise pass for one another.
    for (size_t i = 0; i < a->GetSize(); ++i) EXPECT_EQ(b->GetType(i), a->GetType(i)) << i;
    EXPECT_EQ(b->GetInt(1), -2147483647 - 1);
    // Negative zero compares equal to zero, so only the sign bit shows that it survived.
    EXPECT_TRUE(std::signbit(b->GetDouble(2)));
    EXPECT_TRUE(b->GetBool(3));
    EXPECT_EQ(b->GetString(5), std::string("a\0b", 3));
    EXPECT_EQ(b->GetInt(7), 42);
}

TEST(EngineValues, MalformedBytesGiveNoMessage) {
    const std::string good = SerializeProcessMessage(*Sample());
    std::string badType = SerializeProcessMessage(*CefProcessMessageCreate("x"));
    // A message without arguments ends in its four-byte item count, low byte first, so this turns
    // the count from 0 to 1.
    badType[badType.size() - 4] = 1;  // one item announced
    badType += '\x09';                // of no known type
    // Parsing must consume exactly the whole input: one byte too many is refused just like a cut.
    // The last case announces a text of 2147483647 bytes with three bytes following, so the length
    // has to be checked against what is left.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"cut in the name", good.substr(0, 3)},
        {"cut in an item", good.substr(0, good.size() - 2)},
        {"trailing bytes", good + "x"},
        {"unknown type", badType},
        {"huge text length", std::string("\xff\xff\xff\x7f", 4) + "abc"},
    };
    for (const auto& [what, bytes] : cases) EXPECT_FALSE(ParseProcessMessage(bytes)) << what;
}

TEST(EngineValues, ListGrowsOnSetAndAnswersDefaultsForOtherKinds) {
    auto l = CefListValueCreate();
    l->SetInt(3, 9);
    // Setting index 3 in an empty list makes four items. The gap before it reads as null, while an
    // index past the end reads as invalid.
    EXPECT_EQ(l->GetSize(), 4u);
    EXPECT_EQ(l->GetType(0), VTYPE_NULL);
    EXPECT_EQ(l->GetType(10), VTYPE_INVALID);
    // A reader of another kind converts nothing: the integer 9 gives an empty text and 0.0.
    EXPECT_EQ(l->GetString(3), "");
    EXPECT_EQ(l->GetDouble(3), 0.0);
    l->SetSize(1);
    EXPECT_EQ(l->GetSize(), 1u);
}

TEST(EngineValues, ResponseHeaderLookupIgnoresCase) {
    auto r = CefResponseCreate();
    r->SetHeaderMap({{"Content-Encoding", "gzip"}, {"X-A", "1"}, {"x-a", "2"}});
    EXPECT_EQ(r->GetHeader("content-encoding"), "gzip");
    // Two names differ in case alone; the lookup gives "1", the value listed first.
    EXPECT_EQ(r->GetHeader("X-A"), "1");
    EXPECT_EQ(r->GetHeader("missing"), "");
}

void* OpenBeside(const std::string& name) {
    // RTLD_NOW resolves the library's symbols at load time, so an unresolved one gives null here,
    // with the reason in dlerror, and not a crash at a later call.
    return dlopen(platform::JoinPath(platform::ProgramFolder(), name).c_str(), RTLD_NOW);
}

TEST(EngineModule, BindsEveryEntryOrNamesTheFirstMissing) {
    TCefEngineApi api{};
    std::string missing;
    void* engine = OpenBeside(platform::MapFileName("libcef.dll"));
    ASSERT_NE(engine, nullptr) << dlerror();
    EXPECT_TRUE(BindEngineApi(engine, api, missing));
    EXPECT_EQ(missing, "");
    // A library that is not the engine.
    void* other = OpenBeside("libEngineFramework.so");
    ASSERT_NE(other, nullptr) << dlerror();
    // A separate table, so the failed binding doesn't touch the one filled above.
    TCefEngineApi none{};
    EXPECT_FALSE(BindEngineApi(other, none, missing));
    // Binding stops at the first entry it can't find and reports that name, which is the engine's
    // process entry point.
    EXPECT_EQ(missing, "cv_execute_process");
}

TEST(EngineModule, WithoutDisplayItCannotStartAndIsNoSubProcess) {
    // Has to come before initialize, which would otherwise find the display of the machine running
    // the tests.
    ForgetDisplay();
    TCefEngineApi api{};
    std::string missing;
    void* engine = OpenBeside(platform::MapFileName("libcef.dll"));
    ASSERT_TRUE(engine && BindEngineApi(engine, api, missing));
    // -1 means that this process isn't one of the engine's sub-processes and should carry on as
    // the main one.
    EXPECT_EQ(api.execute_process(nullptr), -1);
    TCefSettings settings;
    EXPECT_FALSE(api.initialize(&settings, nullptr));
    // Nothing else works without a started engine.
    EXPECT_FALSE(api.browser_create(nullptr, nullptr, "about:blank", nullptr));
    EXPECT_FALSE(api.register_scheme_handler_factory("native", "", nullptr));
}

}  // namespace

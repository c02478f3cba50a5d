// The wrappers of the product API library: unavailable values without it, the export's answer
// with the stand-in, arguments in their order and "var" texts replaced.
#include <gtest/gtest.h>

#include <functional>

#include "WexPlace.h"
#include "platform/DebugOutput.h"

namespace {

using wextest::TWexPlace;

// No library is placed, so each wrapper must answer by itself and leave its text argument alone.
TEST(WexWrappers, AnswerTheirUnavailableValueWithoutALibrary) {
    TWexPlace m;
    auto& w = GetWexExtInterface();
    EXPECT_FALSE(w.Loaded());
    const char16_t* text = u"params";
    // Keeps the pointer and not the characters: the comparison at the end shows that the variable
    // was never pointed at another text.
    const char16_t* before = text;
    // Wrapping each call in a function of one type lets wrappers with different parameters share
    // one loop.
    const std::pair<const char*, std::function<std::int32_t()>> cases[] = {
        {"GetWexStartup", [&] { return w.GetWexStartup(); }},
        {"GetWexIsInsert", [&] { return w.GetWexIsInsert(); }},
        {"GetWexExistApp", [&] { return w.GetWexExistApp(u"app", u"soft", u"params"); }},
        {"GetWexSetAppRun", [&] { return w.GetWexSetAppRun(text); }},
        {"GetWexAppInitToLocal", [&] { return w.GetWexAppInitToLocal(1, nullptr, text); }},
        {"GetWexControlShow", [&] { return w.GetWexControlShow(1, nullptr, text); }},
        {"GetWexUserDataPath", [&] { return w.GetWexUserDataPath(u"cpbm", text); }},
        {"GetWexDataSyncToPub", [&] { return w.GetWexDataSyncToPub(nullptr, text); }},
        {"GetWexInstallApp", [&] { return w.GetWexInstallApp(1, u"app", true, nullptr, u"params"); }},
        {"GetWexInsertUpdateEvent", [&] { return w.GetWexInsertUpdateEvent(); }},
    };
    for (auto& [name, call] : cases) {
        const std::string n = name;
        // The two yes-or-no questions answer 0, a plain "no", where the others answer -1.
        EXPECT_EQ(call(), n == "GetWexIsInsert" || n == "GetWexExistApp" ? 0 : -1) << name;
    }
    EXPECT_EQ(text, before);
    EXPECT_EQ(GetWexExtInterfaceA().GetWexStartup(), -1);
}

// The progress callback is a plain function pointer and cannot capture, so its text goes through a
// global.
std::u16string gProgress;
void Progress(const char16_t* text) { gProgress = text; }

TEST(WexWrappers, CallTheExportsOfTheLibraryWithTheirArguments) {
    TWexPlace m;
    m.ProductApi(m.program + "Wexhome/libWexAppSafeguard.so");
    std::vector<std::string> lines;
    // The sink must be set before the first GetWexExtInterface, because binding happens there and
    // logs its line once. It is taken out again before the wrappers run, as it refers to a local
    // vector.
    platform::SetDebugOutputSinkForTests([&](const std::string& line) { lines.push_back(line); });
    auto& w = GetWexExtInterface();
    platform::SetDebugOutputSinkForTests(nullptr);
    ASSERT_TRUE(w.Loaded());
    EXPECT_EQ(w.LibraryPath(), m.program + "Wexhome/libWexAppSafeguard.so");
    // The places looked at before are logged with the library that was loaded.
    ASSERT_EQ(lines.size(), 1u);
    // The log names the places in the order of the search: the installed path, which is absent,
    // and then the copy beside the program.
    EXPECT_NE(lines[0].find(m.C + "Corvane/CommonFiles/YxInstaller/libWexAppAPI.so; " + w.LibraryPath()), std::string::npos) << lines[0];
    EXPECT_EQ(w.GetWexStartup(), 1);
    EXPECT_EQ(w.GetWexIsInsert(), 1);
    EXPECT_EQ(w.GetWexExistApp(u"app", u"soft", u"params"), 1);
    // The same texts in swapped places give 0 instead of 1, which would go unnoticed if the
    // wrapper mixed up its arguments.
    EXPECT_EQ(w.GetWexExistApp(u"soft", u"app", u"params"), 0);
    EXPECT_EQ(w.GetWexAddApp(4, true, Progress, u"x"), 41);
    EXPECT_EQ(gProgress, u"progress x");
    const char16_t* text = u"mine";
    EXPECT_EQ(w.GetWexSetAppRun(text), 3);
    // The wrapper takes the pointer by reference, so after the call the variable points at the
    // library's text and no longer at the literal.
    EXPECT_EQ(std::u16string(text), u"had:mine");
    // An export the library lacks: its wrapper alone is unavailable.
    EXPECT_EQ(w.GetWexAppWIFI(text), -1);
    EXPECT_EQ(w.GetWex5Sign(), -1);
    EXPECT_EQ(w.GetWexInsertUpdateEvent(), 7);
    CallWexInsertUpdateEvent();
}

// A failed binding is not remembered: the next call searches again. The "no" build answers 0,
// which tells a bound library apart from the unavailable -1.
TEST(WexWrappers, LibraryLoadedLaterIsBoundByTheNextCall) {
    TWexPlace m;
    EXPECT_EQ(GetWexExtInterfaceA().GetWexStartup(), -1);
    m.ProductApi(m.C + "libWexAppSafeguard.so", "no");
    EXPECT_EQ(GetWexExtInterfaceA().GetWexStartup(), 0);
    EXPECT_TRUE(GetWexExtInterfaceA().Loaded());
    // Both steps are needed to get back to -1. Freeing lets go of the bound library, and removing
    // the file keeps the next search from finding it again.
    FreeWexExtInterfaceA();
    std::filesystem::remove(m.C + "libWexAppSafeguard.so");
    EXPECT_EQ(GetWexExtInterfaceA().GetWexStartup(), -1);
}

}  // namespace

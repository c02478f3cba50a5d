#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "Deskshell/ConsumerHelper.h"
#include "Deskshell/WideBuffer.h"
#include "shared/json/Json.h"
#include "unit/library_clients/ClientFixtures.h"

using namespace clienttest;

namespace {

// One row of the failure matrix. The lambda checks the outputs peculiar to its wrapper, while the
// test compares the result and the text that the wrappers have in common.
struct TWrapperCall {
    const char* name;
    const char* failure;  // the prefix and export of its "not found" text
    // Runs the wrapper and answers its result; `text` receives its text output.
    std::function<int(std::string& text)> run;
};

// The outputs start with stale values, so a row shows which ones a failed call clears and which it
// leaves: the JSON and the error code become empty, the registration id and the offsets stay as
// they were.
std::vector<TWrapperCall> EveryWrapper() {
    return {
        {"SetCofig", "TConsumerHelper.SetCofig：未找到SetConfig",
         [](std::string& text) {
             std::string id = "stale";
             const int r = TConsumerHelper::GetInstance().SetCofig("c", "a", "s", "2", "", "", "m", "", "110000",
                                                                   30, 60, id, text);
             EXPECT_EQ(id, "stale") << "no id without a call";
             return r;
         }},
        {"FetchEx", "TConsumerHelper.Fetch：未找到FetchEx",
         [](std::string& text) {
             std::string json = "stale";
             std::int64_t begin = 4, end = 5;
             const int r = TConsumerHelper::GetInstance().FetchEx("id", "t", 1, json, begin, end, text, nullptr);
             // Cleared even though no call was made, so a caller cannot take an earlier batch for
             // a new one.
             EXPECT_EQ(json, "");
             EXPECT_EQ(begin, 4);
             EXPECT_EQ(end, 5);
             return r;
         }},
        {"FetchOffsetEx", "TConsumerHelper.FetchOffset：未找到FetchOffsetEx",
         [](std::string& text) {
             std::string json = "stale";
             std::int64_t end = 5;
             const int r = TConsumerHelper::GetInstance().FetchOffsetEx("id", "t", 1, 4, end, json, text, nullptr);
             EXPECT_EQ(json, "");
             EXPECT_EQ(end, 5);
             return r;
         }},
        {"GetLastNetFetchError", "TConsumerHelper.GetLastNetFetchError：未找到GetLastNetFetchError",
         [](std::string& text) {
             std::string code = "stale";
             TConsumerHelper::GetInstance().GetLastNetFetchError("id", code, text);
             EXPECT_EQ(code, "");
             // This wrapper returns nothing; the fixed -1 lets its row pass the result check
             // shared with the others.
             return -1;
         }},
        {"HttpRequestFetch", "TConsumerHelper.HttpRequestFetch：未找到HttpRequestFetch",
         [](std::string& text) { return TConsumerHelper::GetInstance().HttpRequestFetch("id", text); }},
        {"SendMsgReceipt", "TConsumerHelper.SendMsgReceipt：未找到SendMsgReceipt",
         [](std::string& text) { return TConsumerHelper::GetInstance().SendMsgReceipt("id", 1, 1, text); }},
    };
}

// What the filter was asked, and which messages it drops.
std::atomic<int> gFilterCalls{0};
// True keeps a message and false drops it, so a text that does not parse is dropped too. The
// filter is a plain function without captures, which is why its counter is a global.
bool DropMessageTwo(const char16_t* message) {
    ++gFilterCalls;
    auto parsed = cvjson::Parse(ReadWideText(message, 4096));
    return parsed && cvjson::AsInteger((*parsed)["msgId"]) != 2;
}

// Text that is not a JSON array gives the same empty list as "[]". Where that difference matters,
// the tests compare the JSON text itself.
std::vector<std::int64_t> Ids(const std::string& jsonArray) {
    std::vector<std::int64_t> ids;
    auto parsed = cvjson::Parse(jsonArray);
    if (parsed && parsed->is_array())
        for (const auto& m : *parsed) ids.push_back(cvjson::AsInteger(m["msgId"]));
    return ids;
}

const char* kStore = R"({"messages":[
    {"msgId":1,"bizType":"notice","title":"a"},
    {"msgId":2,"bizType":"notice","title":"b"},
    {"msgId":3,"bizType":"todo","title":"c"},
    {"msgId":4,"bizType":"notice","title":"d"},
    {"msgId":5,"bizType":"notice","title":"e"},
    {"msgId":6,"bizType":"todo","title":"f"}]})";

std::string Register(TConsumerHelper& helper) {
    std::string id, text;
    // A failed expectation does not stop the test here, so the caller goes on with whatever id
    // came back.
    EXPECT_EQ(helper.SetCofig("app", "app", "secret", "2", "", "", "mac", "", "110000", 30, 60, id, text), 0) << text;
    return id;
}

}  // namespace

TEST(ConsumerHelperTest, EveryWrapperFailsWithoutTheLibraryOrItsExport) {
    // The empty name leaves the system root without a library; "pushmessage_empty" puts one there
    // that loads but lacks the exports.
    for (const std::string build : {"", "pushmessage_empty"}) {
        // Built anew for each round, since the helper must be reset before it looks for the other
        // library.
        TPushMessagePlace place(build);
        const std::string expectedMissing = "没有找到" + platform::MapFileName("CvPNSApi.dll");
        for (const TWrapperCall& call : EveryWrapper()) {
            std::string text = "stale";
            EXPECT_EQ(call.run(text), -1) << call.name;
            // Without a library the wrappers share one text that names the file; with the empty
            // library each names the export it missed.
            EXPECT_EQ(text, build.empty() ? expectedMissing : std::string(call.failure)) << call.name << " " << build;
        }
        EXPECT_EQ(TConsumerHelper::GetInstance().Loaded(), !build.empty());
    }
}

TEST(ConsumerHelperTest, SetConfigFillsTheRegistrationIdWithinItsBuffer) {
    TPushMessagePlace place;
    TConsumerHelper& helper = TConsumerHelper::GetInstance();
    std::string id, text;
    EXPECT_EQ(helper.SetCofig("cli", "app", "secret", "1", "acc9", "tok", "mac", "[\"91\"]", "110000", 30, 60, id, text), 0);
    EXPECT_EQ(id, "reg-app-1-acc9");
    EXPECT_EQ(text, "ok");
    EXPECT_EQ(ReadLines(place.calls).at(0),
              "SetConfig client=cli app=app secret=secret type=1 name=acc9 token=tok mac=mac cmp=[\"91\"] area=110000 30/60");

    // A long id fills the 64-byte buffer: 31 characters and the terminator.
    EXPECT_EQ(helper.SetCofig("c", "app", "s", "2", std::string(80, 'x'), "", "m", "", "1", 30, 60, id, text), 0);
    // The full id would be "reg-app-2-" and 80 times x, 90 characters. 64 bytes hold 32 two-byte
    // characters, one of them the terminator, so 31 remain: the prefix of 10 and 21 times x.
    EXPECT_EQ(id.size(), 31u);
    EXPECT_EQ(id.rfind("reg-app-2-xxx", 0), 0u);

    // Refused settings: the library's result and its reason come back.
    id = "old";
    // Unlike the accepted type "1" call above, this one carries neither a token nor a company
    // list. The library's own 1 is passed on, distinct from the -1 that a wrapper answers when it
    // could not call.
    EXPECT_EQ(helper.SetCofig("c", "app", "s", "1", "acc", "", "m", "", "1", 30, 60, id, text), 1);
    EXPECT_EQ(text, "bad consumer settings");
}

TEST(ConsumerHelperTest, FetchesMoveTheOffsetsAndAnswerTheCallbackText) {
    TPushMessagePlace place;
    place.Messages(kStore);
    TConsumerHelper& helper = TConsumerHelper::GetInstance();
    const std::string id = Register(helper);

    std::string json, text;
    std::int64_t begin = 0, end = 0;
    // The counter is shared by the whole process, so it is set to zero before the calls that are
    // counted.
    gFilterCalls = 0;
    // The filter sees 1, 2 and 4. Message 2 is dropped and does not count towards the maximum of
    // 2, so 4 still fits and 5 is never asked about. The offsets become the first and last
    // delivered ids, 1 and 4.
    EXPECT_EQ(helper.FetchEx(id, "notice", 2, json, begin, end, text, DropMessageTwo), 0);
    EXPECT_EQ(Ids(json), (std::vector<std::int64_t>{1, 4})) << json;
    EXPECT_EQ(begin, 1);
    EXPECT_EQ(end, 4);
    EXPECT_EQ(gFilterCalls, 3) << "asked once per candidate";
    EXPECT_EQ(text, "ok");

    // The start offset is exclusive: continuing from 4 brings message 5 and not 4 again.
    begin = end;
    EXPECT_EQ(helper.FetchEx(id, "notice", 2, json, begin, end, text, DropMessageTwo), 0);
    EXPECT_EQ(Ids(json), (std::vector<std::int64_t>{5}));
    EXPECT_EQ(end, 5);

    // Here the start is passed by value and only the end comes back. An empty type matches both
    // kinds, so starting after 2 brings 3 to 6.
    EXPECT_EQ(helper.FetchOffsetEx(id, "", 10, 2, end, json, text, nullptr), 0);
    EXPECT_EQ(Ids(json), (std::vector<std::int64_t>{3, 4, 5, 6}));
    EXPECT_EQ(end, 6);

    // Nothing new: an empty array, the offsets where they were.
    begin = 6;
    end = 6;
    EXPECT_EQ(helper.FetchEx(id, "", 10, json, begin, end, text, nullptr), 0);
    // "[]" means that the library answered with no messages; an empty string, as further down,
    // means that it did not call back.
    EXPECT_EQ(json, "[]");
    EXPECT_EQ(begin, 6);

    // A library that does not call back leaves no text, not the previous one.
    place.Messages(R"({"silent":true,"messages":[{"msgId":1,"bizType":"notice"}]})");
    // Seeded with an old batch, which would still be there if the wrapper did not clear its output
    // first.
    json = "[{\"old\":1}]";
    EXPECT_EQ(helper.FetchOffsetEx(id, "notice", 5, 0, end, json, text, nullptr), 0);
    EXPECT_EQ(json, "");
}

TEST(ConsumerHelperTest, NetworkErrorsHttpFetchAndReceipts) {
    TPushMessagePlace place;
    place.Messages(kStore);
    TConsumerHelper& helper = TConsumerHelper::GetInstance();
    const std::string id = Register(helper);

    std::string code = "x", message = "x", text;
    helper.GetLastNetFetchError(id, code, message);
    EXPECT_EQ(code, "");
    EXPECT_EQ(message, "") << "no error: nothing";
    place.Messages(R"({"lastError":{"code":"E502","msg":"网关错误"}})");
    helper.GetLastNetFetchError(id, code, message);
    EXPECT_EQ(code, "E502");
    EXPECT_EQ(message, "网关错误");

    EXPECT_EQ(helper.HttpRequestFetch(id, text), 0);
    // The receipt for message 3 is accepted only if the store contains that message, so the
    // messages go back first.
    place.Messages(kStore);
    EXPECT_EQ(helper.SendMsgReceipt(id, 3, 1, text), 0);
    EXPECT_EQ(helper.SendMsgReceipt(id, 99, 1, text), 1);
    EXPECT_EQ(text, "no such message");
    const auto lines = ReadLines(place.calls);
    // Must stop the test when it fails: with fewer than two lines the index below would wrap
    // around, as the size is unsigned.
    ASSERT_GE(lines.size(), 4u);
    // The refused receipt for 99 is logged too and is the last line, so the accepted one is the
    // line before it.
    EXPECT_EQ(lines[lines.size() - 2], "SendMsgReceipt reg=" + id + " msg=3 receipt=1");
}

TEST(ConsumerHelperTest, TwoThreadsFetchingAtOnceGetTheirOwnTexts) {
    TPushMessagePlace place;
    place.Messages(kStore);
    TConsumerHelper& helper = TConsumerHelper::GetInstance();
    const std::string id = Register(helper);

    std::atomic<int> wrong{0};
    // The two threads ask for types with no ids in common, so a text delivered to the wrong thread
    // shows up as a mismatch. Mismatches are counted in an atomic and judged once both threads
    // have ended.
    auto fetcher = [&](const std::string& type, std::vector<std::int64_t> expected) {
        for (int i = 0; i < 100; ++i) {
            std::string json, text;
            std::int64_t begin = 0, end = 0;
            helper.FetchEx(id, type, 10, json, begin, end, text, nullptr);
            if (Ids(json) != expected) ++wrong;
        }
    };
    std::thread a(fetcher, "notice", std::vector<std::int64_t>{1, 2, 4, 5});
    std::thread b(fetcher, "todo", std::vector<std::int64_t>{3, 6});
    // Both joins must come before the end of the test, because the threads use id, helper and
    // wrong by reference.
    a.join();
    b.join();
    EXPECT_EQ(wrong, 0);
}

TEST(WideBufferTest, TextsAreReadWithinTheirBuffer) {
    // No terminator here, so the count alone ends the reading: 4 gives "abcd" and 2 gives "ab". In
    // the next array the terminator comes first and the characters after it are ignored.
    const char16_t unterminated[4] = {u'a', u'b', u'c', u'd'};
    const char16_t early[4] = {u'a', u'\0', u'c', u'd'};
    const char16_t wide[3] = {u'消', u'息', u'\0'};
    struct {
        const char16_t* chars;
        std::size_t count;
        std::string expected;
    } cases[] = {
        {unterminated, 4, "abcd"}, {unterminated, 2, "ab"}, {early, 4, "a"}, {wide, 3, "消息"}, {nullptr, 8, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadWideText(c.chars, c.count), c.expected);

    // The buffer is read, not wherever its pointer was turned.
    TWideBuffer buffer(8);
    (*buffer.Ref())[0] = u'o';
    (*buffer.Ref())[1] = u'k';
    static char16_t elsewhere[] = u"elsewhere";
    *buffer.Ref() = elsewhere;
    EXPECT_EQ(buffer.Text(), "ok");
}

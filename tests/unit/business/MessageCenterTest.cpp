#include <atomic>
#include <thread>

#include "unit/business/BusinessFixture.h"

using namespace businesstest;

namespace {

using MessageCenterTest = BusinessFixture;

// The three packed values of a message reply.
struct TPacked {
    // This text is usually a JSON array of its own, so a test has to parse it a second time.
    std::string messages;
    // -1 marks a reply that could not be parsed, as 0 is a real offset.
    std::int64_t a = -1, b = -1;
};
TPacked Unpack(const std::string& reply) {
    TPacked out;
    const auto parsed = cvjson::Parse(reply);
    if (!parsed) return out;
    // A reply that parses must hold three values here; they are read without a check.
    const auto& values = (*parsed)["paramValues"];
    out.messages = cvjson::AsText(values[0]);
    out.a = cvjson::AsInteger(values[1]);
    out.b = cvjson::AsInteger(values[2]);
    return out;
}

// Each message has a part to play: 1 and 3 are ordinary, 2 is marked as discarded, 4 is a
// cancellation that gets filtered out, and 5 is of another type.
const char* kStore = R"({"messages":[
    {"msgId":1,"bizType":"000000_ZYTZ","title":"a"},
    {"msgId":2,"bizType":"000000_ZYTZ","title":"b","isDiscard":"true"},
    {"msgId":3,"bizType":"000000_ZYTZ","title":"c"},
    {"msgId":4,"bizType":"xms.cancel"},
    {"msgId":5,"bizType":"todo","title":"d"}]})";

TEST_F(MessageCenterTest, TheConsumerIsSetUpOnceAndAgainAfterAChange) {
    place.Messages(kStore);
    msg->GetMessage(Call({"000000_ZYTZ", "5", "0"}).get());
    msg->GetMessageOffset(Call({"000000_ZYTZ", "5", "0"}).get());
    msg->SendMsgReceipt(Call({"1", "1"}).get());
    EXPECT_EQ(SetConfigCalls().size(), 1u) << "set up at the first message action only";
    // Nobody has logged in, so the consumer is set up as type=2 without name or token.
    EXPECT_NE(SetConfigCalls()[0].find("type=2 name= token= mac=00-11-22-33-44-55 cmp= area=330100"), std::string::npos)
        << SetConfigCalls()[0];

    // Telling the same token again changes nothing; a new token or company list sets up again.
    EXPECT_EQ(msg->SetCurUserToken(Call({""}).get()), "true");
    // The token was empty from the start, so telling an empty one again is no change and asks for
    // no set-up.
    msg->GetMessage(Call({"000000_ZYTZ", "5", "0"}).get());
    EXPECT_EQ(SetConfigCalls().size(), 1u);
    EXPECT_EQ(msg->SetMsgEnterprise(Call({"[\"91330100\"]"}).get()), "true");
    msg->GetMessage(Call({"000000_ZYTZ", "5", "0"}).get());
    ASSERT_EQ(SetConfigCalls().size(), 2u);
    EXPECT_NE(SetConfigCalls()[1].find("cmp=[\"91330100\"]"), std::string::npos);
    // A missing argument is refused, unlike the empty text above, which is a valid token.
    EXPECT_EQ(msg->SetCurUserToken(Call().get()), "false");
    EXPECT_EQ(msg->SetMsgEnterprise(Call().get()), "false");
    EXPECT_TRUE(host.Logged("当前需要重新初始化MSG"));
    EXPECT_TRUE(host.Logged("初始化MessageCenter成功!"));
    EXPECT_FALSE(host.Logged("91330100")) << "page arguments show only their length";
}

TEST_F(MessageCenterTest, FetchesFilterAndMoveTheOffsets) {
    place.Messages(kStore);
    // The arguments are type, count and start offset; some calls below add a second offset.
    TPacked got = Unpack(msg->GetMessage(Call({"000000_ZYTZ", "5", "0"}).get()));
    const auto ids = cvjson::Parse(got.messages);
    ASSERT_TRUE(ids && ids->is_array()) << got.messages;
    ASSERT_EQ(ids->size(), 2u) << "the discarded message is filtered out";
    EXPECT_EQ(cvjson::AsInteger((*ids)[1]["msgId"]), 3);
    EXPECT_EQ(got.a, 1);
    // The offsets span messages 1 to 3, the first and last of this type, even though 2 is left out
    // of the list.
    EXPECT_EQ(got.b, 3);

    // The empty type matches any type. After offset 3 come messages 4 and 5; the cancellation is
    // dropped, leaving one, and the second offset still moves on to 5.
    got = Unpack(msg->GetMessageOffset(Call({"", "10", "3", "0"}).get()));
    EXPECT_EQ(cvjson::Parse(got.messages)->size(), 1u) << "a cancellation never reaches the page";
    EXPECT_EQ(got.a, 3) << "the offset comes back as given";
    EXPECT_EQ(got.b, 5);

    // Fewer than three parameters: an empty type, no messages and both offsets 0.
    got = Unpack(msg->GetMessage(Call({"000000_ZYTZ"}).get()));
    EXPECT_EQ(got.messages, "[]");
    EXPECT_EQ(got.a, 0);
    EXPECT_EQ(got.b, 0);
    // For this type the reply is a bare empty string, without the packed values.
    EXPECT_EQ(msg->GetMessage(Call({"InnerGetMsg", "1", "0"}).get()), "");

    // Offsets beyond 32 bits come back whole.
    got = Unpack(msg->GetMessage(Call({"000000_ZYTZ", "5", "6000000000", "6000000001"}).get()));
    EXPECT_EQ(got.messages, "[]");
    // 6000000000 is more than an unsigned 32-bit number can hold (4294967295), so a narrower type
    // anywhere on the way would show here. Nothing lies beyond it, so both offsets return
    // unchanged.
    EXPECT_EQ(got.a, 6000000000LL);
    EXPECT_EQ(got.b, 6000000001LL);

    EXPECT_EQ(msg->SendMsgReceipt(Call({"3", "1"}).get()), R"({"paramTypes":[0],"paramValues":[0]})");
    // The value is the library's result: 0 for message 3, 1 for 99, which is not in the store.
    // Without a library it is -1.
    EXPECT_EQ(msg->SendMsgReceipt(Call({"99", "1"}).get()), R"({"paramTypes":[0],"paramValues":[1]})");
    EXPECT_EQ(msg->SendMsgReceipt(Call({"3"}).get()), R"({"paramTypes":[0],"paramValues":[0]})");
}

TEST_F(MessageCenterTest, NoticeRuleAndTheBackgroundFetch) {
    place.Messages(kStore);
    auto notices = [this] { return host.Notices.size(); };
    msg->GetMessage(Call({"000000_ZYTZ", "5", "0"}).get());
    ASSERT_EQ(notices(), 1u) << "a new type with messages is reported once";
    EXPECT_EQ(host.Notices[0].Name, "后台拉消息");
    EXPECT_EQ(host.Notices[0].Kind, TBusinessNotice::Messages);
    ASSERT_EQ(host.Notices[0].Values.size(), 3u);
    EXPECT_EQ(host.Notices[0].Values[0].VAnsi, "000000_ZYTZ");
    EXPECT_EQ(host.Notices[0].Values[1].VInteger, 5);
    EXPECT_EQ(host.Notices[0].Values[2].VInteger, 0) << "the start offset from before the fetch";
    msg->GetMessage(Call({"000000_ZYTZ", "5", "0"}).get());
    EXPECT_EQ(notices(), 1u) << "the same type again: no notice";
    // Offset 9 lies past the last message, 5, so both calls find nothing and each adds a notice: 1
    // + 2 = 3.
    msg->GetMessage(Call({"000000_ZYTZ", "5", "9"}).get());
    msg->GetMessage(Call({"000000_ZYTZ", "5", "9"}).get());
    EXPECT_EQ(notices(), 3u) << "an empty answer always asks the worker to look";

    // What the message worker then runs: a network fetch and the messages after the offset.
    const std::string json = msg->SynFetchMsg(CallWith(host.Notices[0].Values).get());
    // The notice's values were passed on unchanged, so the worker fetches from offset 0 and gets
    // messages 1 and 3.
    EXPECT_EQ(cvjson::Parse(json)->size(), 2u) << json;
    EXPECT_NE(clienttest::ReadLines(place.calls).size(), 0u);
    EXPECT_TRUE(host.Logged("同步拉数据!len=" + std::to_string(json.size())));
    // As with GetMessage, three parameters are needed.
    EXPECT_EQ(msg->SynFetchMsg(Call({"000000_ZYTZ", "5"}).get()), "");
    bool httpFetch = false;
    for (const std::string& line : clienttest::ReadLines(place.calls)) httpFetch |= line.rfind("HttpRequestFetch", 0) == 0;
    EXPECT_TRUE(httpFetch);
}

TEST_F(MessageCenterTest, ANetworkErrorStandsInForAnEmptyAnswer) {
    place.Messages(R"({"messages":[],"lastError":{"code":"E502","msg":"网关错误"}})");
    // The error text takes the place of the message list, so code reading this value must not
    // assume that it is JSON.
    EXPECT_EQ(Unpack(msg->GetMessage(Call({"000000_ZYTZ", "5", "0"}).get())).messages, "ErrorCode= E502 ErrorMsg=网关错误");
    EXPECT_TRUE(host.Logged("ErrorCode= E502 ErrorMsg=网关错误"));
}

TEST(MessageCenterWithoutLibraryTest, EmptyAnswersAndSetUpTriedAgain) {
    clienttest::TPushMessagePlace place("");
    TTestHost host;
    TMessageCenter msg(host, TConsumerHelper::GetInstance());
    // Without a library the message text is empty, not the "[]" of a fetch that found nothing.
    EXPECT_EQ(Unpack(msg.GetMessage(Call({"000000_ZYTZ", "5", "7", "8"}).get())).messages, "");
    EXPECT_EQ(Unpack(msg.GetMessage(Call({"000000_ZYTZ", "5", "7", "8"}).get())).a, 7) << "offsets stay";
    // Two message actions have tried the set-up by now, and a failure must not be remembered as
    // done.
    EXPECT_FALSE(msg.IsIniOK());
    EXPECT_TRUE(host.Logged("初始化MessageCenter异常："));
    EXPECT_EQ(msg.SendMsgReceipt(Call({"1", "1"}).get()), R"({"paramTypes":[0],"paramValues":[-1]})");
}

}  // namespace

namespace {

// The three threads that reach the message centre at once: pages fetching, the worker's
// background fetch, and logins telling a new token. Every answer stays whole, and once the
// tokens stop changing the consumer is set up no more.
TEST_F(MessageCenterTest, FetchesAndTokenChangesFromSeveralThreads) {
    place.Messages(kStore);
    // Two threads add to this counter, so it is atomic; the check itself waits until they have
    // been joined.
    std::atomic<int> broken{0};
    std::thread pages([&] {
        for (int i = 0; i < 40; ++i) {
            const auto parsed = cvjson::Parse(msg->GetMessage(Call({"000000_ZYTZ", "5", "0"}).get()));
            if (!parsed || !parsed->contains("paramValues")) ++broken;
        }
    });
    std::thread worker([&] {
        for (int i = 0; i < 40; ++i) {
            const std::string json = msg->SynFetchMsg(Call({"000000_ZYTZ", "5", "0"}).get());
            if (!json.empty() && !cvjson::Parse(json)) ++broken;
        }
    });
    std::thread logins([&] {
        // The tokens run t0, t1, t2 and round again, so each call differs from the one before and
        // counts as a change.
        for (int i = 0; i < 40; ++i) msg->SetCurUserToken(Call({"t" + std::to_string(i % 3)}).get());
    });
    pages.join();
    worker.join();
    logins.join();
    EXPECT_EQ(broken, 0);
    // The last token of the loop may or may not have been applied yet. Either way final replaces
    // it before the next fetch, so exactly one set-up is added.
    const std::size_t before = SetConfigCalls().size();
    msg->SetCurUserToken(Call({"final"}).get());
    msg->GetMessage(Call({"000000_ZYTZ", "5", "0"}).get());
    const std::size_t setUps = SetConfigCalls().size();
    EXPECT_EQ(setUps, before + 1) << "the last change is seen once";
    msg->GetMessage(Call({"000000_ZYTZ", "5", "0"}).get());
    // The token is the same as before, so neither this call nor the two fetches around it may
    // cause another set-up.
    msg->SetCurUserToken(Call({"final"}).get());
    msg->SynFetchMsg(Call({"000000_ZYTZ", "5", "0"}).get());
    EXPECT_EQ(SetConfigCalls().size(), setUps);
}

}  // namespace

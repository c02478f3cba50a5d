// The login hand-over from an outside program: a real second process copies its text to the
// context window and reads the answer.
#include <gtest/gtest.h>
#include <poll.h>

#include "Deskshell/HostMessages.h"
#include "HostActions.h"
#include "platform/Messages.h"
#include "platform/Modules.h"
#include "platform/Process.h"
#include "unit/windows/WindowTestSupport.h"

using windows_test::Peer;
using windows_test::PumpUntil;
using windows_test::StartPeer;

namespace {

// The announced size is kept apart from the bytes, so a row can announce less than its buffer
// holds.
struct Copy {
    std::string bytes;
    std::uint32_t cbData;
};

// The child's next line, serving the context window's messages until it comes.
std::string NextLine(const Peer& child) {
    // Asks without waiting. A blocking read would stall both sides: the child sits in SendMessage
    // until this process has served its window.
    auto readable = [&] {
        pollfd p{child.in, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    };
    // When the time runs out the placeholder fails the comparison, so a lost answer does not hang
    // the test.
    return PumpUntil(readable, 20000) ? child.Receive() : std::string("no answer");
}

// The size does not count a terminator, so the receiver has to go by cbData.
Copy Text(const std::string& s) { return {s, static_cast<std::uint32_t>(s.size())}; }

const std::string kLogin = R"({"token":"tok-secret","loginInfo":{"accountId":"acc-1","name":"n"}})";

}  // namespace

using LoginHandoverTest = HostTest;

TEST_F(LoginHandoverTest, AnOutsideProgramGetsTheAnswerOfItsLoginText) {
    // Each row stops at one step: 202 when the text is not a JSON object, 203 without a token, 204
    // when loginInfo is not an object, 205 without an account id, 206 when the account side
    // refuses, 100 when it accepts. The last two rows put "tail" behind the login text, once after
    // a zero character and once beyond the announced size; both must be read as the login text
    // alone.
    struct Case {
        Copy data;
        long result;
    } cases[] = {
        {Text("not json"), 202},
        {Text("[1,2]"), 202},
        {Text(R"({"loginInfo":{"accountId":"acc-1"}})"), 203},
        {Text(R"({"token":"","loginInfo":{"accountId":"acc-1"}})"), 203},
        {Text(R"({"token":"tok-secret"})"), 204},
        {Text(R"({"token":"tok-secret","loginInfo":"acc-1"})"), 204},
        {Text(R"({"token":"tok-secret","loginInfo":{}})"), 205},
        {Text(R"({"token":"tok-secret","loginInfo":{"accountId":""}})"), 205},
        {Text(R"({"token":"tok-secret","loginInfo":{"accountId":"acc-2"}})"), 206},
        {Text(kLogin), 100},
        {{kLogin + std::string(1, '\0') + "tail", static_cast<std::uint32_t>(kLogin.size() + 5)}, 100},
        {{kLogin + "tail", static_cast<std::uint32_t>(kLogin.size())}, 100},  // not terminated within cbData
    };
    TMivoContext context(0, registry);
    // Taken before the child starts, so that its function already has the window to send to.
    const platform::HWND target = context.Handle();
    Peer child = StartPeer([&](const Peer& parent) {
        for (const Case& c : cases) {
            platform::COPYDATASTRUCT data;
            data.dwData = 1;
            data.cbData = c.data.cbData;
            data.lpData = c.data.bytes.data();
            // SendMessage returns only when the window has answered, so the child sends one result
            // line per row, in table order.
            parent.Send(std::to_string(platform::SendMessage(target, platform::WM_COPYDATA, 0,
                                                             reinterpret_cast<platform::LPARAM>(&data))));
        }
        // The inner message carries a pointer: refused from another process.
        const char* text = kLogin.c_str();
        platform::LRESULT r = platform::SendMessage(target, WM_CTX_LOGIN_HANDOVER, reinterpret_cast<platform::WPARAM>(text),
                                                    reinterpret_cast<platform::LPARAM>(text));
        // A plain 0 could also be a handler's answer; the error code shows that the message was
        // refused.
        parent.Send(std::to_string(r) + (platform::LastMessageError() == platform::MessageError::Refused ? " refused" : ""));
        return 0;
    });
    const pid_t sender = child.pid;
    // The child walks the same table, so its lines are matched to the rows by position alone.
    for (const Case& c : cases) EXPECT_EQ(NextLine(child), std::to_string(c.result)) << c.data.bytes;
    EXPECT_EQ(NextLine(child), "0 refused");
    EXPECT_EQ(child.Wait(), 0);

    // The account side got the text unchanged; the log knows the sender, never the token.
    EXPECT_EQ(TStandInApp::lastLogin, kLogin);
    EXPECT_TRUE(framework.Logged("收到WM_COPYDATA，dataLen=" + std::to_string(kLogin.size())));
    EXPECT_TRUE(framework.Logged("WM_COPYDATA 发送进程：" + std::to_string(sender) + "[" + platform::ProgramPath() + "]"));
    // Goes through the whole journal, so a token logged by a refused row would be found as well.
    for (const std::string& l : framework.Journal()) EXPECT_EQ(l.find("tok-secret"), std::string::npos) << l;
}

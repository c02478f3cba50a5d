// Messages between real processes: blocking sends with results, data copies, registered
// messages, broadcast, refused peers and messages, hung receivers and dead processes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "WindowTestSupport.h"
#include "platform/MessageLoop.h"
#include "platform/MessageTransport.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "platform/Window.h"

using namespace platform;
using windows_test::Peer;
using windows_test::PumpUntil;
using windows_test::StartPeer;

namespace {

constexpr UINT kAsk = WM_USER + 10;          // answers wParam + lParam and the sender's pid in a post back
constexpr UINT kTextPointer = WM_USER + 11;  // lParam points at text in the sender's memory

// A window whose procedure says which of its messages carry pointers.
class PeerWindow : public WindowProc {
public:
    // Records what arrives and gives each message its own result, so a test can tell an answer of
    // this procedure from the 0 of a failed send. The records are read after the message loop has
    // ended.
    LRESULT WndProc(HWND, UINT msg, WPARAM w, LPARAM l) override {
        switch (msg) {
            case kAsk:
                // The sender is known only while its message is being handled, so it is stored
                // here for the report.
                lastSender = MessageSenderPid();
                return static_cast<LRESULT>(w) + l;
            case kTextPointer:
                ++pointerCalls;
                return 1;
            case WM_COPYDATA: {
                auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
                copyCode = data->dwData;
                // The bytes belong to the sender and are valid only during this call, so they are
                // copied before it returns.
                copyBytes.assign(static_cast<const char*>(data->lpData), data->cbData);
                copySender = static_cast<HWND>(w);
                return 999;
            }
            case WM_CLOSE:
                PostQuitMessage(0);
                return 0;
        }
        return 0;
    }
    // Adds this window's own pointer message to those the base class knows. A message number above
    // WM_USER says nothing about its parameters, so the window has to declare it.
    bool CarriesPointer(UINT msg, WPARAM w, LPARAM l) const override {
        return msg == kTextPointer || WindowProc::CarriesPointer(msg, w, l);
    }
    std::uint32_t lastSender = 0;
    int pointerCalls = 0;
    std::uint64_t copyCode = 0;
    std::string copyBytes;
    HWND copySender = 0;
};

// A child with one window of class `cls`, serving messages until it gets WM_CLOSE; it tells
// the parent its handle, and afterwards writes `report(window)` to the pipe.
Peer StartWindowPeer(const std::string& cls, std::function<std::string(PeerWindow&)> report = {}) {
    // Class name and report are captured by value, so the child does not depend on the caller's
    // variables.
    return StartPeer([cls, report](const Peer& parent) {
        PeerWindow proc;
        HWND h = CreateWindow({cls, "peer " + cls, 0, 0, true}, &proc);
        // The handle goes out before the loop starts. A message that comes in between waits in the
        // queue until the loop takes it.
        parent.Send(std::to_string(h));
        RunMessageLoop();
        // The report is made once WM_CLOSE has ended the loop, so it covers the messages handled
        // before that. A test must therefore close the window before it reads this line.
        if (report) parent.Send(report(proc));
        DestroyWindow(h);
        return 0;
    });
}

HWND ReadHandle(const Peer& p) {
    std::string line = p.Receive();
    // An empty line means the peer said nothing. It becomes handle 0, because stoul would throw on
    // it.
    return line.empty() ? 0 : static_cast<HWND>(std::stoul(line));
}

void Close(Peer& p, HWND h) {
    // Posted and not sent, so the caller does not wait on a window that is about to go. Messages
    // posted earlier are ahead of it in the queue.
    PostMessage(h, WM_CLOSE, 0, 0);
}

}  // namespace

// Covers the plain send, the one with a time-out, and the sender's pid as the child saw it.
TEST(CrossProcess, BlockingSendAnswersTheResultAndTheReceiverKnowsTheSender) {
    Peer child = StartWindowPeer("Answerer", [](PeerWindow& w) { return std::to_string(w.lastSender); });
    HWND h = ReadHandle(child);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(SendMessage(h, kAsk, 40, 2), 42);
    LRESULT r = 0;
    // 1 + (-3) = -2 checks that a negative lParam and a negative result keep their sign between
    // the processes.
    EXPECT_TRUE(SendMessageTimeout(h, kAsk, 1, -3, SMTO_ABORTIFHUNG, 2000, &r));
    EXPECT_EQ(r, -2);
    std::uint32_t pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(h, &pid), 0u);
    EXPECT_EQ(pid, static_cast<std::uint32_t>(child.pid));
    Close(child, h);
    EXPECT_EQ(child.Receive(), std::to_string(CurrentPid()));
    EXPECT_EQ(child.Wait(), 0);
}

TEST(CrossProcess, ChildSendingBackWhileTheParentWaitsDoesNotDeadlock) {
    // The parent's main thread is blocked in a send to the child, whose handler sends to a
    // window of the parent's main thread.
    HWND mine = CreateWindow({"Parent", "", 0, 0, false}, [](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
        return msg == kAsk ? static_cast<LRESULT>(w) * 3 : 0;
    });
    // The parent's window exists before the child starts, so its handle can be captured by value
    // and used there.
    Peer child = StartPeer([mine](const Peer& parent) {
        HWND h = CreateWindow({"Bouncer", "", 0, 0, false}, [mine](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
            if (msg == WM_CLOSE) PostQuitMessage(0);
            return msg == kAsk ? SendMessage(mine, kAsk, w, 0) + 1 : 0;
        });
        parent.Send(std::to_string(h));
        RunMessageLoop();
        return 0;
    });
    HWND h = ReadHandle(child);
    // The child asks the parent's window, which answers 5 * 3 = 15, and adds 1. The 16 comes back
    // only if this thread serves the incoming send while it waits for its own answer.
    EXPECT_EQ(SendMessage(h, kAsk, 5, 0), 16);
    Close(child, h);
    EXPECT_EQ(child.Wait(), 0);
    DestroyWindow(mine);
}

// Both sides compute the same running sum over the bytes, and the child reports code, size, sum
// and sender as text. Overflow of the unsigned sum wraps alike in both processes and does no harm.
TEST(CrossProcess, CopyDataOfSeveralMegabytesArrivesIntactWithItsCode) {
    Peer child = StartWindowPeer("Copy", [](PeerWindow& w) {
        std::uint64_t sum = 0;
        for (unsigned char c : w.copyBytes) sum = sum * 131 + c;
        return std::to_string(w.copyCode) + " " + std::to_string(w.copyBytes.size()) + " " + std::to_string(sum) + " " +
               std::to_string(w.copySender);
    });
    HWND h = ReadHandle(child);
    // The odd 17 bytes keep the size from being a multiple of a round buffer size, so a wrong last
    // piece would show.
    std::string payload(5 * 1024 * 1024 + 17, '\0');
    // The pattern varies along the payload, so lost or exchanged blocks change the sum, which a
    // payload of equal bytes might hide.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * 7919) >> 3);
    std::uint64_t sum = 0;
    for (unsigned char c : payload) sum = sum * 131 + c;
    COPYDATASTRUCT data;
    data.dwData = 2035;
    data.cbData = static_cast<std::uint32_t>(payload.size());
    data.lpData = payload.data();
    // The send returns after the child has answered, so the local struct and payload live long
    // enough. The 0x1234 stands in for the sender's window and must arrive unchanged.
    EXPECT_EQ(SendMessage(h, WM_COPYDATA, 0x1234, reinterpret_cast<LPARAM>(&data)), 999);
    // Posting it cannot keep the bytes alive: refused.
    EXPECT_FALSE(PostMessage(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)));
    EXPECT_EQ(LastMessageError(), MessageError::Refused);
    Close(child, h);
    EXPECT_EQ(child.Receive(), "2035 " + std::to_string(payload.size()) + " " + std::to_string(sum) + " " +
                                   std::to_string(0x1234));
    EXPECT_EQ(child.Wait(), 0);
}

// An address means something only in the process that made it, so the child's procedure must never
// see one from here. Its count of 0 at the end covers both the send and the post.
TEST(CrossProcess, PointerMessagesAreRefusedFromOtherProcessesOnly) {
    Peer child = StartWindowPeer("Pointers", [](PeerWindow& w) { return std::to_string(w.pointerCalls); });
    HWND h = ReadHandle(child);
    const char* text = "file:///etc/passwd";
    EXPECT_EQ(SendMessage(h, kTextPointer, 0, reinterpret_cast<LPARAM>(text)), 0);
    // The result 0 could also come from a procedure, so the error is what shows the refusal.
    EXPECT_EQ(LastMessageError(), MessageError::Refused);
    EXPECT_TRUE(PostMessage(h, kTextPointer, 0, reinterpret_cast<LPARAM>(text)));  // dropped there
    // The peer's override does not name WM_SETTEXT; this one is refused by the rule of its base
    // class.
    EXPECT_EQ(SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)), 0);
    EXPECT_EQ(LastMessageError(), MessageError::Refused);
    EXPECT_EQ(SendMessage(h, kAsk, 1, 1), 2);  // the connection is still good
    Close(child, h);
    EXPECT_EQ(child.Receive(), "0");
    EXPECT_EQ(child.Wait(), 0);

    // In the own process the same message reaches the procedure.
    PeerWindow local;
    HWND mine = CreateWindow({"Pointers", "", 0, 0, false}, &local);
    // Sender and window share one address space here, so the pointer is valid and the procedure
    // answers 1.
    EXPECT_EQ(SendMessage(mine, kTextPointer, 0, reinterpret_cast<LPARAM>(text)), 1);
    EXPECT_EQ(local.pointerCalls, 1);
    DestroyWindow(mine);
}

// A name stands for one number whatever its letter case and whichever process registers it first.
// An empty name gives 0, which is no message.
TEST(CrossProcess, RegisteredMessagesHaveOneNumberInEveryProcess) {
    UINT mine = RegisterWindowMessage("Corvane.App.Instance");
    ASSERT_GE(mine, kFirstRegisteredMessage);
    EXPECT_EQ(RegisterWindowMessage("corvane.app.INSTANCE"), mine);
    EXPECT_NE(RegisterWindowMessage("TaskbarCreated"), mine);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
    Peer child = StartPeer([](const Peer& parent) {
        parent.Send(std::to_string(RegisterWindowMessage("CnTrayIcon")) + " " +
                    std::to_string(RegisterWindowMessage("Corvane.App.Instance")));
        return 0;
    });
    std::string line = child.Receive();
    // The child has ended before the parent registers the child's new name, so the number must
    // outlive the process that created it.
    EXPECT_EQ(child.Wait(), 0);
    UINT childNew = static_cast<UINT>(std::stoul(line.substr(0, line.find(' '))));
    EXPECT_EQ(line.substr(line.find(' ') + 1), std::to_string(mine));
    EXPECT_EQ(RegisterWindowMessage("CnTrayIcon"), childNew);
}

// Each peer has three windows sharing one counter, and two of them are top-level. A count of 2 is
// right; 3 would mean that the child window was reached too.
TEST(CrossProcess, BroadcastReachesTheTopLevelWindowsOfEveryOtherProcess) {
    const UINT msg = RegisterWindowMessage("BroadcastTest");
    auto body = [msg](const Peer& parent) {
        int got = 0;
        WindowFunction count = [&](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
            if (m == msg && w == 2) ++got;
            if (m == WM_CLOSE) PostQuitMessage(0);
            return 0;
        };
        HWND a = CreateWindow({"App", "a", 0, 0, false}, count);
        HWND b = CreateWindow({"App", "b", a, 0, true}, count);  // owned: still top-level
        CreateWindow({"Child", "c", 0, a, true}, count);         // a child window: not reached
        parent.Send(std::to_string(a) + " " + std::to_string(b));
        RunMessageLoop();
        parent.Send(std::to_string(got));
        return 0;
    };
    Peer one = StartPeer(body);
    Peer two = StartPeer(body);
    // Both lines are read before the broadcast, so all the peers' windows exist by then.
    std::string h1 = one.Receive(), h2 = two.Receive();
    ASSERT_FALSE(h1.empty());
    ASSERT_FALSE(h2.empty());
    int own = 0;
    HWND mine = CreateWindow({"App", "mine", 0, 0, false}, [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == msg) ++own;
        return 0;
    });
    UINT recipients = BSM_APPLICATIONS;
    EXPECT_GT(BroadcastSystemMessage(BSF_POSTMESSAGE | BSF_IGNORECURRENTTASK, &recipients, msg, 2, mine), 0);
    for (Peer* p : {&one, &two}) {
        const std::string& line = p == &one ? h1 : h2;
        // Closing the first window is enough, since its WM_CLOSE ends the loop for the whole peer.
        // The broadcast was posted earlier and is counted before that.
        Close(*p, static_cast<HWND>(std::stoul(line.substr(0, line.find(' ')))));
        EXPECT_EQ(p->Receive(), "2");
        EXPECT_EQ(p->Wait(), 0);
    }
    // Own messages would still be in the queue, so it is emptied first; otherwise 0 would prove
    // nothing.
    ProcessPendingMessages();
    EXPECT_EQ(own, 0);
    // Without BSF_IGNORECURRENTTASK the own windows get it too.
    EXPECT_GT(BroadcastSystemMessage(BSF_POSTMESSAGE, &recipients, msg, 2, 0), 0);
    // The broadcast is posted, so the counter rises only when this thread serves its queue.
    EXPECT_TRUE(PumpUntil([&] { return own == 1; }));
    DestroyWindow(mine);
}

// The child owns a window but waits on its pipe, so nothing answers the sends and only the
// time-out ends them.
TEST(CrossProcess, SendToAHungProcessFailsAtItsTimeOut) {
    Peer child = StartPeer([](const Peer& parent) {
        HWND h = CreateWindow({"Hung", "", 0, 0, false}, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
        parent.Send(std::to_string(h));
        parent.Receive(60000);  // never serves its messages
        return 0;
    });
    HWND h = ReadHandle(child);
    ASSERT_NE(h, 0u);
    // Starts at a value other than 0, so the check below shows that a failed send clears the
    // result.
    LRESULT r = 5;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SendMessageTimeout(h, kAsk, 1, 2, SMTO_ABORTIFHUNG, 300, &r));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(LastMessageError(), MessageError::Timeout);
    EXPECT_EQ(r, 0);
    EXPECT_GE(waited, std::chrono::milliseconds(290));  // whole milliseconds
    EXPECT_LT(waited, std::chrono::milliseconds(3000));

    // A plain send has the cross-process time-out.
    UINT saved = GetCrossProcessSendTimeout();
    SetCrossProcessSendTimeout(200);
    EXPECT_EQ(SendMessage(h, kAsk, 1, 2), 0);
    EXPECT_EQ(LastMessageError(), MessageError::Timeout);
    SetCrossProcessSendTimeout(saved);
    // The child would otherwise sit in its wait for up to a minute.
    child.Kill();
}

// A killed process cannot destroy its windows, so every way to reach one has to notice that its
// owner is gone: the check, the lookup, the send, the post and the listing.
TEST(CrossProcess, ADeadProcessesWindowsVanish) {
    Peer child = StartPeer([](const Peer& parent) {
        HWND h = CreateWindow({"Mortal", "title", 0, 0, true}, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
        parent.Send(std::to_string(h));
        parent.Receive(60000);
        return 0;
    });
    HWND h = ReadHandle(child);
    EXPECT_TRUE(IsWindow(h));
    // The window's title is "title", yet the empty title finds it: an empty title matches any.
    EXPECT_EQ(FindWindow("Mortal", ""), h);
    child.Kill();  // no chance to clean up
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(FindWindow("Mortal", ""), 0u);
    EXPECT_EQ(SendMessage(h, kAsk, 1, 1), 0);
    // The failure is an invalid window and not a time-out, so a sender learns at once that the
    // receiver is gone.
    EXPECT_EQ(LastMessageError(), MessageError::InvalidWindow);
    EXPECT_FALSE(PostMessage(h, kAsk, 1, 1));
    bool seen = false;
    EnumWindows([&](HWND w) {
        seen = seen || w == h;
        // Returning true keeps the listing going, so that all windows are compared with the dead
        // handle.
        return true;
    });
    EXPECT_FALSE(seen);
}

// The user ids must be equal, and root is no exception in either direction. The second half tries
// this with a real connection, which needs root in order to become another user.
TEST(CrossProcess, APeerOfAnotherUserIsRefused) {
    EXPECT_TRUE(detail::PeerAllowed(1000, 1000));
    EXPECT_FALSE(detail::PeerAllowed(0, 1000));
    EXPECT_FALSE(detail::PeerAllowed(1000, 0));
    if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root to switch to";

    int calls = 0;
    HWND mine = CreateWindow({"Guarded", "", 0, 0, false}, [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == kAsk) ++calls;
        return 7;
    });
    std::string address = detail::TransportAddress(CurrentPid());
    Peer other = StartPeer([mine, address](const Peer& parent) {
        // The group is changed first, because after the user is given up the process may no longer
        // change its group. Setting real, effective and saved ids together leaves no way back. The
        // exit codes 3 and 4 tell the failing steps apart.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) return 3;
        // Reaches for the parent's socket directly, as the table is not this user's.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path + 1, address.data(), address.size());
        // The name is an abstract one: its first byte is zero and the text follows. The length
        // must end with the text, since further zero bytes would count as part of the name.
        auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + address.size());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) return 4;
        unsigned char frame[48] = {};
        std::uint32_t magic = 0x534D5743, hwnd = mine, msg = kAsk;
        std::memcpy(frame, &magic, 4);
        frame[4] = 1;  // a send
        std::memcpy(frame + 12, &hwnd, 4);
        std::memcpy(frame + 16, &msg, 4);
        (void)!::send(fd, frame, sizeof frame, MSG_NOSIGNAL);
        unsigned char answer[48] = {};
        // Waits for the whole 48-byte answer, as a stream may hand it over in pieces. The next
        // read writes from byte 8 on, so the error code in byte 5 survives it.
        ssize_t n = ::recv(fd, answer, sizeof answer, MSG_WAITALL);
        // One "refused" answer, then the connection closes.
        bool closed = ::recv(fd, answer + 8, 8, 0) <= 0;
        parent.Send(std::to_string(n) + " " + std::to_string(answer[5]) + (closed ? " closed" : " open"));
        return 0;
    });
    std::string line = other.Receive();
    EXPECT_EQ(other.Wait(), 0);
    EXPECT_EQ(line, "48 " + std::to_string(static_cast<int>(MessageError::Refused)) + " closed");
    // Serves the queue first, so a message wrongly let through would be counted before the check.
    ProcessPendingMessages();
    EXPECT_EQ(calls, 0);
    DestroyWindow(mine);
}

namespace {

// A connection to a process's message socket that speaks the frames by hand, to act as a
// peer the window layer would never be.
int RawConnect(std::uint32_t pid) {
    std::string address = detail::TransportAddress(pid);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, address.data(), address.size());
    auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + address.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// `count` frames of kind 1 (send) or 2 (post) to `hwnd`, numbered from 1.
std::string Frames(int count, std::uint8_t kind, HWND hwnd, UINT msg) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        unsigned char frame[48] = {};
        std::uint32_t magic = 0x534D5743, seq = static_cast<std::uint32_t>(i + 1), h = hwnd;
        std::uint64_t w = static_cast<std::uint64_t>(i);
        std::memcpy(frame, &magic, 4);
        frame[4] = kind;
        std::memcpy(frame + 8, &seq, 4);
        std::memcpy(frame + 12, &h, 4);
        std::memcpy(frame + 16, &msg, 4);
        std::memcpy(frame + 24, &w, 8);
        out.append(reinterpret_cast<char*>(frame), sizeof frame);
    }
    return out;
}

// The peer's next line, while this thread serves its windows meanwhile.
std::string ReceiveServing(const Peer& peer) {
    std::string line;
    std::atomic<bool> arrived{false};
    std::thread wait([&] {
        line = peer.Receive(30000);
        arrived = true;
    });
    PumpUntil([&] { return arrived.load(); }, 30000);
    // The join comes before the line is returned, so it is not read while the helper may still be
    // writing it, even if the pumping timed out.
    wait.join();
    return line;
}

// A stream socket may take only part of the bytes, so the rest is offered again. MSG_NOSIGNAL
// turns a closed connection into a false result instead of a signal that would end the process.
bool WriteFully(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

TEST(CrossProcess, EveryCompleteFrameBeforeAPeersCloseIsDelivered) {
    // The reader takes 64 KiB at a time: a write of exactly that size and then the end is the
    // case where the end arrives in the same reading as the frames.
    struct Case {
        std::size_t bytes;
    } cases[] = {{65536}, {65537}, {65520}, {2 * 65536}};
    // The sizes give 1365, 1365, 1365 and 2730 whole frames with 16, 17, 0 and 32 bytes left over.
    // The leftover must neither be delivered nor spoil the frames before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::vector<std::uint64_t> got;
        HWND mine = CreateWindow({"Counted", "", 0, 0, false}, [&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
            if (msg == kAsk) got.push_back(w);
            return 0;
        });
        const int frames = static_cast<int>(c.bytes / 48);
        std::uint32_t parent = CurrentPid();
        Peer writer = StartPeer([&](const Peer&) {
            int fd = RawConnect(parent);
            std::string bytes = Frames(frames, 2, mine, kAsk);
            // Frames makes only whole frames, so this always pads and never cuts one short.
            bytes.resize(c.bytes, '\0');  // the rest: the start of a frame that never ends
            bool ok = fd >= 0 && WriteFully(fd, bytes);
            ::close(fd);
            return ok ? 0 : 1;
        });
        // The writer has closed its socket and ended before this thread serves its window, so the
        // frames must survive the end of their sender.
        EXPECT_EQ(writer.Wait(), 0);
        EXPECT_TRUE(PumpUntil([&] { return got.size() >= static_cast<std::size_t>(frames); }));
        // Takes in whatever is still queued, so a frame delivered twice would break the exact
        // count below.
        ProcessPendingMessages();
        ASSERT_EQ(got.size(), static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], static_cast<std::uint64_t>(i));
        DestroyWindow(mine);
    }
}

// One peer asks 40000 times and reads nothing, while a second sends one ordinary question. The
// answers of the first come to 40000 x 48 = 1,920,000 bytes, and waiting to write them must not
// keep the second from its 42.
TEST(CrossProcess, APeerThatNeverReadsItsAnswersDoesNotHoldUpTheOthers) {
    HWND mine = CreateWindow({"Busy", "", 0, 0, false}, [](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        return msg == kAsk ? static_cast<LRESULT>(w) + l : 0;
    });
    std::uint32_t parent = CurrentPid();
    const int sends = 40000;  // far more answers than a socket holds
    Peer deaf = StartPeer([&](const Peer& p) {
        int fd = RawConnect(parent);
        if (fd < 0) return 1;
        // The writing may be cut short when the connection is closed for the unread answers.
        WriteFully(fd, Frames(sends, 1, mine, kAsk));
        p.Send("sent");
        p.Receive(30000);  // reads only when told
        std::size_t answers = 0;
        char buffer[65536];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answers += static_cast<std::size_t>(n);
        // Reads do not end at frame borders, so bytes are added up and divided by 48 at the end; a
        // partial last answer is not counted.
        p.Send(std::to_string(answers / 48));
        return 0;
    });
    // This thread has to go on serving its window while it waits, because the flood is addressed
    // to that window.
    ASSERT_EQ(ReceiveServing(deaf), "sent");

    Peer normal = StartPeer([&](const Peer& p) {
        LRESULT r = 0;
        // The 3 second limit turns a held-up answer into a failure with its error code, instead of
        // a test that hangs.
        bool ok = SendMessageTimeout(mine, kAsk, 40, 2, SMTO_ABORTIFHUNG, 3000, &r);
        p.Send(ok ? std::to_string(r) : "failed " + std::to_string(static_cast<int>(LastMessageError())));
        return 0;
    });
    EXPECT_EQ(ReceiveServing(normal), "42");
    EXPECT_EQ(normal.Wait(), 0);

    // Past its bound of unread answers the deaf peer's connection was closed: it finds fewer
    // answers than it asked for, then the end.
    deaf.Send("read");
    std::string count = ReceiveServing(deaf);
    ASSERT_FALSE(count.empty());
    // Some answers must have come through before the connection was closed, and fewer than were
    // asked for. The full 40000 would mean that no bound was applied.
    EXPECT_GT(std::stoi(count), 0);
    EXPECT_LT(std::stoi(count), sends);
    EXPECT_EQ(deaf.Wait(), 0);
    // After the closed connection the window still answers a send from its own process: 1 + 1 = 2.
    EXPECT_EQ(SendMessage(mine, kAsk, 1, 1), 2);
    DestroyWindow(mine);
}

/*
 * Carries window messages between processes of one user over Unix stream sockets with abstract
 * names. EnsureTransport starts one receiver thread, which accepts connections, cuts their bytes
 * into frames and puts each message in the queue of its window's thread; the answer returns
 * through Reply, from whichever thread produced it. Sending is separate: each thread keeps its own
 * connections in tSender, so they need no lock. SendRemote goes on serving its thread's queue
 * while it waits, and PostRemote only writes. A process can be reached only after its
 * EnsureTransport has succeeded.
 */
#include "platform/MessageTransport.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/LocalWindows.h"
#include "platform/MessageFrames.h"
#include "platform/Process.h"
#include "platform/ThreadQueue.h"
#include "platform/WindowTableMemory.h"

namespace platform::detail {

namespace {


// In an abstract name each byte within the length counts, trailing zeros too, so the length must
// be exact: 2 for the family, 1 for the leading zero and the name. A name of 30 characters gives
// 33.
sockaddr_un AddressOf(std::uint32_t pid, socklen_t* length) {
    std::string name = TransportAddress(pid);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Abstract name: no file to leave behind, gone with the process.
    std::memcpy(addr.sun_path + 1, name.data(), std::min(name.size(), sizeof addr.sun_path - 2));
    *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return addr;
}

// The kernel fills in these credentials, so the peer cannot choose them.
bool PeerCredentials(int fd, ucred* cred) {
    socklen_t len = sizeof *cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, cred, &len) == 0;
}

// Writes everything or fails at the deadline (tick, -1 = none).
bool WriteAll(int fd, const void* a, std::size_t na, const void* b, std::size_t nb, std::int64_t deadline) {
    iovec iov[2] = {{const_cast<void*>(a), na}, {const_cast<void*>(b), nb}};
    // Without a payload the second entry is left out.
    int count = nb ? 2 : 1;
    iovec* v = iov;
    while (count > 0) {
        msghdr mh{};
        mh.msg_iov = v;
        mh.msg_iovlen = static_cast<std::size_t>(count);
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE.
        // MSG_DONTWAIT leaves the waiting to poll, which knows the deadline.
        ssize_t n = ::sendmsg(fd, &mh, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
            int timeout = -1;
            if (deadline >= 0) {
                std::int64_t left = deadline - GetClock().TickMs();
                if (left <= 0) return false;
                timeout = static_cast<int>(left);
            }
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, timeout) <= 0) return false;
            continue;
        }
        std::size_t done = static_cast<std::size_t>(n);
        // Skips what was sent. With a 48-byte header, a 100-byte payload and 60 bytes taken, the
        // header is done and the payload goes on at byte 12 with 88 left.
        while (count > 0 && done >= v->iov_len) {
            done -= v->iov_len;
            ++v;
            --count;
        }
        if (count > 0) {
            v->iov_base = static_cast<char*>(v->iov_base) + done;
            v->iov_len -= done;
        }
    }
    return true;
}

// ---------------------------------------------------------------- receiving side

// Replies a peer has not read yet, in bytes; past this the peer is taken as not reading and
// its connection closed.
constexpr std::size_t kMaxUnreadReplies = 16384 * sizeof(Frame);

// Shared by the receiver's map and, for a moment, by a thread that is replying. The descriptor
// closes with the last reference, so its number cannot be reused while a reply is being written.
struct Connection {
    int fd = -1;
    int epollFd = -1;
    std::uint32_t peerPid = 0;
    std::vector<std::uint8_t> buffer;  // receiver thread only
    // Index into Receiver::fds, given back by Close.
    int slot = -1;
    // Replies come from the windows' threads; what the socket does not take at once waits here
    // and the receiver thread writes it when the peer reads, so nobody blocks on a slow peer.
    std::mutex writeLock;
    // `unsent` and the two flags below are guarded by writeLock.
    std::vector<std::uint8_t> unsent;
    // Mirrors whether epoll watches this descriptor for EPOLLOUT.
    bool watchingWrites = false;
    // Once set, it stays set and later replies are dropped.
    bool abandoned = false;
    ~Connection() {
        if (fd >= 0) ::close(fd);
    }
};

constexpr int kMaxConnections = 1024;

struct Receiver {
    int listenFd = -1;
    int epollFd = -1;
    std::map<int, std::shared_ptr<Connection>> connections;  // receiver thread only
    // Plain copies of the descriptors, so that a forked child can close them.
    std::atomic<int> fds[kMaxConnections];
    Receiver() {
        // -1 marks a free slot.
        for (auto& f : fds) f.store(-1);
    }
};

// Guards the two variables below. The receiver counts as started only while its generation equals
// ForkGeneration.
std::mutex gStartLock;
Receiver* gReceiver = nullptr;
std::uint64_t gStartedGeneration = ~0ull;

// Writes as much of the waiting replies as the socket takes now; with writeLock held.
void FlushUnsent(Connection& c) {
    std::size_t done = 0;
    while (done < c.unsent.size()) {
        ssize_t n = ::send(c.fd, c.unsent.data() + done, c.unsent.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        // The socket is full; the rest stays in `unsent` until epoll reports room.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0) {
            // The peer is gone: its replies with it.
            c.abandoned = true;
            c.unsent.clear();
            return;
        }
        done += static_cast<std::size_t>(n);
    }
    c.unsent.erase(c.unsent.begin(), c.unsent.begin() + static_cast<std::ptrdiff_t>(done));
    // Erasing keeps the capacity; the swap with an empty vector gives the memory back after a
    // burst.
    if (c.unsent.empty() && c.unsent.capacity() > 4096) std::vector<std::uint8_t>().swap(c.unsent);
    bool want = !c.unsent.empty();
    // EPOLLOUT is watched only while bytes wait. A socket with room is always ready for writing,
    // so watching it longer would keep the receiver thread spinning.
    if (want != c.watchingWrites) {
        epoll_event ev{};
        ev.events = EPOLLIN | (want ? EPOLLOUT : 0u);
        ev.data.fd = c.fd;
        ::epoll_ctl(c.epollFd, EPOLL_CTL_MOD, c.fd, &ev);
        c.watchingWrites = want;
    }
}

// Appends the whole frame before sending, so replies from several threads keep whole and in order
// even when the socket takes only part of one.
void Reply(const std::shared_ptr<Connection>& c, std::uint32_t seq, LRESULT result, MessageError error) {
    Frame f{};
    f.magic = kMagic;
    f.kind = kReply;
    f.status = static_cast<std::uint8_t>(error);
    f.seq = seq;
    f.lParam = result;
    std::lock_guard<std::mutex> g(c->writeLock);
    if (c->abandoned) return;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&f);
    c->unsent.insert(c->unsent.end(), bytes, bytes + sizeof f);
    // The limit is 16384 replies of 48 bytes, or 786432 bytes. It is checked before the flush,
    // with the new reply counted in.
    if (c->unsent.size() > kMaxUnreadReplies) {
        // A peer that sends and never reads its answers: the receiver thread sees the end and
        // closes the connection.
        c->abandoned = true;
        c->unsent.clear();
        ::shutdown(c->fd, SHUT_RDWR);
        return;
    }
    FlushUnsent(*c);
}

void Deliver(const std::shared_ptr<Connection>& c, const Frame& f, const std::uint8_t* payload) {
    auto w = FindLocalWindow(f.hwnd);
    // Empty when the window is unknown or its thread's queue is gone.
    auto queue = w ? w->queue.lock() : nullptr;
    QueueItem item;
    item.hwnd = f.hwnd;
    item.msg = f.msg;
    item.wParam = f.wParam;
    item.lParam = f.lParam;
    // Taken from the connection's credentials, not from the frame, so a sender cannot claim
    // another process id.
    item.senderPid = c->peerPid;
    item.remote = true;
    if (f.kind == kSend) {
        if (f.msg == WM_COPYDATA) {
            item.hasCopyData = true;
            item.copyCode = f.copyCode;
            // Copied because `payload` points into the connection's buffer, which Read trims once
            // the frames are handed out.
            item.copyBytes.assign(payload, payload + f.length);
        }
        // A weak reference, so that a message still queued does not keep a closed connection open;
        // its answer is then dropped.
        std::weak_ptr<Connection> weak = c;
        std::uint32_t seq = f.seq;
        item.remoteReply = [weak, seq](LRESULT r, MessageError e) {
            if (auto conn = weak.lock()) Reply(conn, seq, r, e);
        };
        // A send is answered even when it reaches no window, or its sender would wait until its
        // timeout. A post in the same case is dropped without notice.
        if (!queue || !queue->PushSent(std::move(item))) Reply(c, f.seq, 0, MessageError::InvalidWindow);
    } else if (f.kind == kPost && queue) {
        queue->PushPosted(std::move(item));
    }
}

// The descriptor is taken out of epoll by hand because a thread that is replying may keep it open
// a little longer.
void Close(Receiver* r, int fd) {
    auto it = r->connections.find(fd);
    if (it == r->connections.end()) return;
    ::epoll_ctl(r->epollFd, EPOLL_CTL_DEL, fd, nullptr);
    if (it->second->slot >= 0) r->fds[it->second->slot].store(-1);
    r->connections.erase(it);  // the descriptor closes with the last reference
}

// Takes connections until accept4 fails, which on this non-blocking socket is also how an empty
// backlog shows.
void Accept(Receiver* r) {
    for (;;) {
        int fd = ::accept4(r->listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        ucred cred{};
        if (!PeerCredentials(fd, &cred) || !PeerAllowed(cred.uid, ::geteuid())) {
            // The refusal leaves seq at 0. SenderState counts from 1, so SendRemote can tell it
            // from the answer to a message.
            Frame f{};
            f.magic = kMagic;
            f.kind = kReply;
            f.status = static_cast<std::uint8_t>(MessageError::Refused);
            (void)!::send(fd, &f, sizeof f, MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            continue;
        }
        int slot = -1;
        for (int i = 0; i < kMaxConnections; ++i) {
            if (r->fds[i].load() == -1) {
                slot = i;
                break;
            }
        }
        // With all 1024 slots taken the new connection is closed without an answer.
        if (slot < 0) {
            ::close(fd);
            continue;
        }
        auto c = std::make_shared<Connection>();
        c->fd = fd;
        c->epollFd = r->epollFd;
        c->peerPid = static_cast<std::uint32_t>(cred.pid);
        c->slot = slot;
        r->fds[slot].store(fd);
        r->connections[fd] = c;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        ::epoll_ctl(r->epollFd, EPOLL_CTL_ADD, fd, &ev);
    }
}

void Read(Receiver* r, int fd) {
    auto it = r->connections.find(fd);
    if (it == r->connections.end()) return;
    // This reference keeps the connection alive to the end of the function, even after Close has
    // erased it from the map.
    auto c = it->second;
    std::uint8_t chunk[65536];
    // The frames read before the end are delivered all the same.
    bool ended = false;
    for (;;) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            ended = true;
            break;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        c->buffer.insert(c->buffer.end(), chunk, chunk + n);
        // A short read has most likely emptied the socket, which saves a further call. If more has
        // come, epoll reports the descriptor again.
        if (static_cast<std::size_t>(n) < sizeof chunk) break;
    }
    const std::size_t at = ReadFrames(c->buffer.data(), c->buffer.size(), [&](const Frame& f, const std::uint8_t* payload) {
        try {
            Deliver(c, f, payload);
        } catch (const std::exception& e) {
            // Out of memory for a large copy: the message is lost, and a waiting sender told so.
            ReportDispatchError(e.what());
            if (f.kind == kSend) Reply(c, f.seq, 0, MessageError::Transport);
        }
    });
    // After a bad header the start of the next frame cannot be found, so the connection ends.
    if (at == kNotFrames) {
        Close(r, fd);
        return;
    }
    // A partial frame stays for the next read: of 150 bytes with one frame of 48 + 60 complete,
    // 108 are erased and 42 kept.
    c->buffer.erase(c->buffer.begin(), c->buffer.begin() + static_cast<std::ptrdiff_t>(at));
    // A large copy once read must not keep its room for the life of the connection.
    if (c->buffer.empty() && c->buffer.capacity() > sizeof chunk) std::vector<std::uint8_t>().swap(c->buffer);
    if (ended) Close(r, fd);
}

void FlushReplies(Receiver* r, int fd) {
    auto it = r->connections.find(fd);
    if (it == r->connections.end()) return;
    // Window threads may be appending replies at the same time.
    std::lock_guard<std::mutex> g(it->second->writeLock);
    FlushUnsent(*it->second);
}

void ReceiverLoop(Receiver* r, std::promise<void> running) {
    // Lets EnsureTransport return.
    running.set_value();
    epoll_event events[32];
    for (;;) {
        int n = ::epoll_wait(r->epollFd, events, 32, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < n; ++i) {
            int fd = events[i].data.fd;
            if (fd == r->listenFd) {
                Accept(r);
                continue;
            }
            // Both handlers look the descriptor up in the map again, so an event for a connection
            // already closed does nothing.
            if (events[i].events & EPOLLOUT) FlushReplies(r, fd);
            // Hang-ups and errors go to Read as well: its recv reports the end, and what arrived
            // before is still delivered.
            if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) Read(r, fd);
        }
    }
}

// The receiver thread does not exist in the child, which has only the thread that called fork.
void AfterForkInChild() {
    // The parent's socket and connections must not stay open here: they would keep its name
    // bound and its peers waiting after it ended.
    if (Receiver* r = gReceiver) {
        // Reads the atomic copies and not the map, which the receiver thread may have been
        // changing at the moment of the fork.
        for (auto& f : r->fds) {
            int fd = f.load();
            if (fd >= 0) ::close(fd);
        }
        if (r->listenFd >= 0) ::close(r->listenFd);
        if (r->epollFd >= 0) ::close(r->epollFd);
    }
    gReceiver = nullptr;
    // Another thread may have held the lock during the fork, and nobody in the child could release
    // it; so a new mutex is built in its place.
    new (&gStartLock) std::mutex;
}

struct ForkHook {
    ForkHook() { pthread_atfork(nullptr, nullptr, AfterForkInChild); }
} gForkHook;

// ---------------------------------------------------------------- sending side

struct Answer {
    bool arrived = false;
    MessageError error = MessageError::None;
    LRESULT result = 0;
};

// One connection to one process, used by a single thread. `buffer` keeps the part of a reply that
// has not fully arrived.
struct Outgoing {
    int fd = -1;
    std::vector<std::uint8_t> buffer;
    // Sends of this thread waiting on this connection (a nested send may read an outer one's
    // answer), by number.
    std::map<std::uint32_t, Answer> waiting;
    // Set by a refusal with seq 0, which belongs to no single message and so ends every send
    // waiting on this connection.
    bool refused = false;
};

struct SenderState {
    std::uint64_t generation = 0;
    std::uint32_t seq = 0;
    std::map<std::uint32_t, Outgoing> byPid;
    ~SenderState() {
        for (auto& [pid, o] : byPid)
            if (o.fd >= 0 && generation == ForkGeneration()) ::close(o.fd);
    }
};
thread_local SenderState tSender;

// All access goes through here. After a fork the inherited sockets lead to the parent's streams,
// and frames or answers of both processes would mix; the child closes its copies and connects
// anew.
SenderState& Sender() {
    if (tSender.generation != ForkGeneration()) {
        for (auto& [pid, o] : tSender.byPid)
            if (o.fd >= 0) ::close(o.fd);
        tSender.byPid.clear();
        tSender.generation = ForkGeneration();
    }
    return tSender;
}

// Ends the life of the Outgoing, so pointers to it must not be used afterwards.
void Drop(std::uint32_t pid) {
    auto& s = Sender();
    auto it = s.byPid.find(pid);
    if (it == s.byPid.end()) return;
    if (it->second.fd >= 0) ::close(it->second.fd);
    s.byPid.erase(it);
}

Outgoing* Connect(std::uint32_t pid, MessageError* error) {
    auto& s = Sender();
    auto it = s.byPid.find(pid);
    // An open connection is used again. The pointer stays valid while others are added, since
    // std::map does not move its entries; only Drop or a fork ends it.
    if (it != s.byPid.end()) return &it->second;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = MessageError::Transport;
        return nullptr;
    }
    socklen_t len = 0;
    sockaddr_un addr = AddressOf(pid, &len);
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len);
    if (rc != 0 && errno == EAGAIN) {
        // The listener's backlog is full: a stuck process; wait a little for room.
        pollfd p{fd, POLLOUT, 0};
        rc = ::poll(&p, 1, 1000) == 1 ? 0 : -1;
    }
    if (rc != 0) {
        ::close(fd);
        *error = MessageError::InvalidWindow;  // nobody listens: the process has ended
        return nullptr;
    }
    // The answer must come from the process that owns the window, running as this user.
    ucred cred{};
    if (!PeerCredentials(fd, &cred) || !PeerAllowed(cred.uid, ::geteuid()) ||
        static_cast<std::uint32_t>(cred.pid) != pid) {
        ::close(fd);
        *error = MessageError::Refused;
        return nullptr;
    }
    // Stored only after the peer has passed the check, so each entry in the map is a verified
    // connection.
    Outgoing& o = s.byPid[pid];
    o.fd = fd;
    return &o;
}

bool Write(std::uint32_t pid, Outgoing* o, const Frame& f, const std::uint8_t* payload, std::int64_t deadline,
           MessageError* error) {
    // After a false answer `o` is gone: the caller must connect again before another attempt.
    if (WriteAll(o->fd, &f, sizeof f, payload, f.length, deadline)) return true;
    // A half-written frame would garble the stream: the connection goes.
    Drop(pid);
    *error = (deadline >= 0 && GetClock().TickMs() >= deadline) ? MessageError::Timeout : MessageError::Transport;
    return false;
}

// Most answers come within tens of microseconds: looking for a short while before sleeping
// saves the sender a wake-up per round trip.
void SpinForAnswer(int fd, ThreadQueue& own) {
    auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    do {
        pollfd p{fd, POLLIN, 0};
        // Work in the thread's own queue ends the spin too, because only WaitServing can serve it.
        if (::poll(&p, 1, 0) > 0 || own.HasPending()) return;
    } while (std::chrono::steady_clock::now() < end);
}

}  // namespace

bool PeerAllowed(std::uint32_t peerUid, std::uint32_t ownUid) { return peerUid == ownUid; }

// User 1000 and process 4242 give a name ending in "1000-4242"; a session name goes between the
// two numbers. Sender and receiver both build it here, so processes of different sessions do not
// find each other.
std::string TransportAddress(std::uint32_t pid) {
    std::string name = "corvane-windows-" + std::to_string(::geteuid());
    if (!WindowSession().empty()) name += "-" + WindowSession();
    return name + "-" + std::to_string(pid);
}

// May be called again at no cost: with a running receiver of this generation it returns at once.
// The lock is held until the thread runs, so a second caller cannot return too early.
void EnsureTransport() {
    std::lock_guard<std::mutex> g(gStartLock);
    if (gReceiver && gStartedGeneration == ForkGeneration()) return;
    auto* r = new Receiver;
    r->listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    socklen_t len = 0;
    sockaddr_un addr = AddressOf(CurrentPid(), &len);
    if (r->listenFd < 0 || ::bind(r->listenFd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(r->listenFd, 128) != 0) {
        // Saved first, since close may change errno.
        int e = errno;
        if (r->listenFd >= 0) ::close(r->listenFd);
        delete r;
        throw ECorvane("window messages: cannot listen on the process socket: " + std::string(std::strerror(e)));
    }
    r->epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = r->listenFd;
    ::epoll_ctl(r->epollFd, EPOLL_CTL_ADD, r->listenFd, &ev);
    gReceiver = r;
    gStartedGeneration = ForkGeneration();
    // Wait until the thread runs: a fork while it is still starting would leave the child with
    // the thread library's locks held.
    std::promise<void> running;
    auto started = running.get_future();
    // Detached, because the loop has no stop request; the Receiver must therefore outlive this
    // function.
    std::thread(ReceiverLoop, r, std::move(running)).detach();
    started.wait();
}

bool SendRemote(const RemoteMessage& m, std::int64_t timeoutMs, LRESULT* result, MessageError* error) {
    *result = 0;
    // A negative timeout counts as 0: at tick 10000 both give the deadline 10000.
    std::int64_t deadline = GetClock().TickMs() + std::max<std::int64_t>(timeoutMs, 0);
    auto waiter = CurrentQueue();
    for (int attempt = 0; attempt < 2; ++attempt) {
        Outgoing* o = Connect(m.pid, error);
        if (!o) return false;
        auto& s = Sender();
        Frame f{};
        f.magic = kMagic;
        f.kind = kSend;
        f.seq = ++s.seq;
        f.hwnd = m.hwnd;
        f.msg = m.msg;
        f.wParam = m.wParam;
        // The lParam of WM_COPYDATA is an address in this process, so 0 goes out and the bytes
        // follow as payload; DeliverQueued builds a new structure around them on the other side.
        f.lParam = m.msg == WM_COPYDATA ? 0 : m.lParam;
        f.copyCode = m.copyCode;
        f.length = m.msg == WM_COPYDATA ? m.copyLength : 0;
        if (f.length > kMaxPayload) {
            *error = MessageError::Refused;
            return false;
        }
        if (!Write(m.pid, o, f, m.copyBytes, deadline, error)) {
            // A connection that the peer closed since the last message: try once afresh.
            if (*error == MessageError::Transport && attempt == 0) continue;
            return false;
        }
        int fd = o->fd;
        // Registered after the write, yet no answer can slip by: only this thread reads the
        // connection, and it has not started to.
        o->waiting[f.seq] = Answer{};
        std::uint32_t seq = f.seq;
        // While this send waits, the thread may run procedures that send to the same process and
        // drop or replace the connection. So the entry is looked up each time, and one with
        // another descriptor counts as gone.
        auto find = [&]() -> Outgoing* {
            auto it = Sender().byPid.find(m.pid);
            return it == Sender().byPid.end() || it->second.fd != fd ? nullptr : &it->second;
        };
        SpinForAnswer(fd, *waiter);
        for (;;) {
            auto answered = [&] {
                Outgoing* out = find();
                return !out || out->refused || out->waiting[seq].arrived;
            };
            // Serving messages here is what lets the other process send back to this thread's
            // windows before it answers; otherwise both would wait for each other.
            auto waited = waiter->WaitServing(answered, fd, deadline);
            Outgoing* out = find();
            if (!out) {
                *error = MessageError::Transport;
                return false;
            }
            if (waited == ThreadQueue::WaitResult::Timeout) {
                // A late answer finds nobody waiting and is dropped.
                out->waiting.erase(seq);
                *error = MessageError::Timeout;
                return false;
            }
            if (waited == ThreadQueue::WaitResult::FdReady) {
                std::uint8_t chunk[4096];
                ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
                // Nothing to read after all, perhaps because a nested send has taken the bytes;
                // the wait starts over.
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
                if (n <= 0) {
                    Drop(m.pid);
                    *error = MessageError::Transport;
                    return false;
                }
                out->buffer.insert(out->buffer.end(), chunk, chunk + n);
                std::size_t at = 0;
                // Replies carry no payload, so each one is exactly a Frame and the step is fixed.
                // An incomplete one stays in the buffer.
                while (out->buffer.size() - at >= sizeof(Frame)) {
                    Frame r;
                    std::memcpy(&r, out->buffer.data() + at, sizeof r);
                    at += sizeof r;
                    if (r.magic != kMagic || r.kind != kReply) continue;
                    if (r.seq == 0 && r.status == static_cast<std::uint8_t>(MessageError::Refused)) out->refused = true;
                    // Answers are filed by number, whoever reads them. If send 5 waits and a
                    // procedure run meanwhile sends 6, the inner read may meet the answer to 5; it
                    // is stored, and the outer loop finds it on its next check.
                    auto it = out->waiting.find(r.seq);
                    if (it != out->waiting.end())
                        it->second = Answer{true, static_cast<MessageError>(r.status), r.lParam};
                }
                out->buffer.erase(out->buffer.begin(), out->buffer.begin() + static_cast<std::ptrdiff_t>(at));
            }
            if (out->refused) {
                Drop(m.pid);
                *error = MessageError::Refused;
                return false;
            }
            auto it = out->waiting.find(seq);
            if (it != out->waiting.end() && it->second.arrived) {
                // Copied before the erase, which destroys the entry `it` refers to.
                Answer a = it->second;
                out->waiting.erase(it);
                *error = a.error;
                *result = a.result;
                // True only if the message was delivered; the result of the procedure is in
                // *result, and 0 there is an ordinary value.
                return a.error == MessageError::None;
            }
        }
    }
    return false;
}

// True means that the frame was written, not that a window received it: posts are not answered.
bool PostRemote(const RemoteMessage& m, MessageError* error) {
    // Limits how long a peer with a full socket can hold up the caller.
    std::int64_t deadline = GetClock().TickMs() + 5000;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Outgoing* o = Connect(m.pid, error);
        if (!o) return false;
        Frame f{};
        f.magic = kMagic;
        f.kind = kPost;
        f.seq = ++Sender().seq;
        f.hwnd = m.hwnd;
        f.msg = m.msg;
        f.wParam = m.wParam;
        // Sent as it is, even for a message whose parameters are pointers; DeliverQueued refuses
        // those on the other side.
        f.lParam = m.lParam;
        if (Write(m.pid, o, f, nullptr, deadline, error)) return true;
        // Only a broken connection is worth a second attempt; Write has dropped it, so Connect
        // makes a new one.
        if (*error != MessageError::Transport) return false;
    }
    return false;
}

}  // namespace platform::detail

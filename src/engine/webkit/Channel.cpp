/*
 * Carries length-prefixed frames over a Unix stream socket between the browser process and its web
 * processes. The browser side listens on an abstract name and wraps each accepted socket in a
 * channel, while the render side connects to that name. A hello frame enters the channel in a page
 * table, through which later sends find it, and message frames go to the page's browser. Incoming
 * bytes gather in one buffer, are cut into frames and are dispatched from the main loop; outgoing
 * bytes pass through a buffer guarded by the channel's lock.
 */
#include "engine/webkit/Channel.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <glib-unix.h>
#include <map>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include "engine/webkit/BrowserSide.h"
#include "engine/webkit/Browser.h"
#include "engine/webkit/IoThread.h"

namespace engine::wk {
namespace {

// Three 32-bit fields in native byte order: length, page, kind. Send and TakeFrames must agree on
// them; a 5-byte message takes 17 bytes on the wire.
constexpr size_t kHeader = 12;
constexpr uint32_t kMaxFrame = 256u * 1024 * 1024;

std::mutex gPagesLock;
std::map<uint32_t, CefRefPtr<TChannel>> gPages;

void PutU32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

sockaddr_un Address(const std::string& name, socklen_t& len) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // Abstract name: a leading zero byte, then the name.
    std::memcpy(a.sun_path + 1, name.data(), std::min(name.size(), sizeof a.sun_path - 2));
    // The length covers only the bytes in use, because in an abstract name trailing zero bytes
    // would count as part of it. Both ends build the address here, so a name that is too long is
    // cut alike.
    len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + std::min(name.size(), sizeof a.sun_path - 2));
    return a;
}

bool SameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid();
}

// A frame from a web process: a page announcing itself, or a process message for its browser.
void BrowserFrame(CefRefPtr<TChannel> channel, uint32_t pageId, uint32_t kind, const std::string& bytes) {
    if (kind == kFrameHello) {
        // A repeated hello for a page replaces its earlier channel.
        std::lock_guard g(gPagesLock);
        gPages[pageId] = channel;
        return;
    }
    if (kind != kFrameMessage) return;
    if (CefRefPtr<TWkBrowser> browser = BrowserOfPageId(pageId)) browser->MessageFromRender(bytes);
}

gboolean OnAccept(gint listenFd, GIOCondition, gpointer) {
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return G_SOURCE_CONTINUE;
    // Only web processes of this user.
    if (!SameUser(fd)) {
        close(fd);
        return G_SOURCE_CONTINUE;
    }
    // The callbacks need the channel before it exists, so they share this heap slot, which is
    // filled before Start lets any event arrive. Its reference also keeps the channel alive until
    // it closes.
    auto* holder = new CefRefPtr<TChannel>();
    CefRefPtr<TChannel> channel(new TChannel(
        fd, false, [holder](uint32_t page, uint32_t kind, const std::string& bytes) { BrowserFrame(*holder, page, kind, bytes); },
        [holder] {
            CefRefPtr<TChannel> gone = *holder;
            {
                std::lock_guard g(gPagesLock);
                // Several pages may have announced themselves on one channel, so the whole table
                // is searched.
                for (auto it = gPages.begin(); it != gPages.end();)
                    it = it->second == gone ? gPages.erase(it) : std::next(it);
            }
            // Released after this callback has returned.
            g_idle_add([](gpointer p) -> gboolean { delete static_cast<CefRefPtr<TChannel>*>(p); return G_SOURCE_REMOVE; }, holder);
        }));
    *holder = channel;
    channel->Start();
    return G_SOURCE_CONTINUE;
}

}  // namespace

TChannel::TChannel(int fd, bool blocking, TOnFrame onFrame, std::function<void()> onClosed)
    : fd_(fd), blocking_(blocking), onFrame_(std::move(onFrame)), onClosed_(std::move(onClosed)) {}

TChannel::~TChannel() {
    // The read watch holds a plain pointer to this object and must not outlive it. A handler that
    // ends its own watch zeroes the id first, so no source is removed twice.
    if (readSource_) g_source_remove(readSource_);
    if (writeSource_) g_source_remove(writeSource_);
    if (fd_ >= 0) close(fd_);
}

void TChannel::Start() {
    readSource_ = g_unix_fd_add(fd_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                reinterpret_cast<GUnixFDSourceFunc>(&TChannel::OnReadable), this);
}

bool TChannel::Open() const {
    std::lock_guard g(lock_);
    return !closed_;
}

bool TChannel::Send(uint32_t pageId, uint32_t kind, const std::string& bytes) {
    std::lock_guard g(lock_);
    if (closed_) return false;
    // Taken before appending: bytes already queued mean that a write watch is active and will send
    // this frame in its turn. The lock spans the whole frame, so frames from different threads
    // never mix.
    const bool idle = out_.empty();
    PutU32(out_, static_cast<uint32_t>(bytes.size()));
    PutU32(out_, pageId);
    PutU32(out_, kind);
    out_ += bytes;
    if (!idle && !blocking_) return true;  // the write watch flushes it
    if (!Flush()) return false;
    if (!out_.empty() && !writeSource_) {
        AddRef();  // held by the write watch
        writeSource_ = g_unix_fd_add(fd_, G_IO_OUT, reinterpret_cast<GUnixFDSourceFunc>(&TChannel::OnWritable), this);
    }
    return true;
}

// Sends as much as the socket takes and keeps the rest. A true result can leave bytes queued only
// on a non-blocking channel; a blocking one waits up to 30 seconds each time the socket is full,
// then reports failure.
bool TChannel::Flush() {
    while (!out_.empty()) {
        ssize_t w = send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            out_.erase(0, static_cast<size_t>(w));
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!blocking_) return true;
            pollfd p{fd_, POLLOUT, 0};
            if (poll(&p, 1, 30000) <= 0) return false;
            continue;
        }
        return false;
    }
    return true;
}

int TChannel::OnWritable(int, unsigned, void* p) {
    auto* self = static_cast<TChannel*>(p);
    bool done;
    {
        std::lock_guard g(self->lock_);
        done = !self->Flush() || self->out_.empty();
        if (done) self->writeSource_ = 0;
    }
    // Released after the lock is dropped, since this may be the last reference and would destroy
    // the mutex with the channel.
    if (done) self->Release();
    return done ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

bool TChannel::ReadAvailable() {
    char buf[65536];
    for (;;) {
        ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            in_.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 means the peer closed its end, which counts as broken; bytes read before
        // that stay in in_ and are still parsed.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

bool TChannel::TakeFrames(std::deque<TFrame>& out) {
    size_t pos = 0;
    bool ok = true;
    while (in_.size() - pos >= kHeader) {
        uint32_t len = 0, page = 0, kind = 0;
        std::memcpy(&len, in_.data() + pos, 4);
        std::memcpy(&page, in_.data() + pos + 4, 4);
        std::memcpy(&kind, in_.data() + pos + 8, 4);
        if (len > kMaxFrame) {
            ok = false;
            break;
        }
        // An incomplete frame waits for more bytes. With 40 bytes buffered and two frames of
        // length 10, the first takes 22; the second has 6 of its 10 payload bytes, so its 18 bytes
        // remain.
        if (in_.size() - pos - kHeader < len) break;
        out.push_back({page, kind, in_.substr(pos + kHeader, len)});
        pos += kHeader + len;
    }
    in_.erase(0, pos);
    return ok;
}

void TChannel::DispatchPending() {
    // A handler may drop the last outside reference to the channel, so the loop holds its own.
    CefRefPtr<TChannel> keep(this);
    while (!pending_.empty()) {
        TFrame f = std::move(pending_.front());
        pending_.pop_front();
        // An exception must not unwind through GLib's C frames; the frame has already left the
        // queue, so the next one follows.
        try { onFrame_(f.page, f.kind, f.bytes); } catch (...) {}
    }
}

int TChannel::OnReadable(int, unsigned, void* p) {
    auto* self = static_cast<TChannel*>(p);
    CefRefPtr<TChannel> keep(self);
    const bool alive = self->ReadAvailable();
    const bool sound = self->TakeFrames(self->pending_);
    // Frames that arrived complete before a break are delivered before the channel closes.
    self->DispatchPending();
    if (!alive || !sound) {
        self->readSource_ = 0;
        self->Close();
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

void TChannel::Close() {
    {
        std::lock_guard g(lock_);
        if (closed_) return;
        closed_ = true;
    }
    // Called with lock_ released: ChannelOfPage takes gPagesLock and then lock_, while the
    // accepted channel's callback takes gPagesLock, so holding lock_ here would reverse the order
    // and could deadlock.
    if (onClosed_) onClosed_();
}

std::string ListenForWebProcesses() {
    std::random_device rd;
    const std::string name = "cvengine-" + std::to_string(getpid()) + "-" + std::to_string(rd()) + std::to_string(rd());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return {};
    socklen_t len = 0;
    sockaddr_un a = Address(name, len);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return {};
    }
    // The watch stays for the life of the process, and an empty result tells the caller that
    // nothing is listening.
    g_unix_fd_add(fd, G_IO_IN, OnAccept, nullptr);
    return name;
}

CefRefPtr<TChannel> ChannelOfPage(uint32_t pageId) {
    std::lock_guard g(gPagesLock);
    auto it = gPages.find(pageId);
    // A channel can be closed but not yet swept from the table, hence the check.
    if (it == gPages.end() || !it->second->Open()) return {};
    return it->second;
}

CefRefPtr<TChannel> ConnectToBrowser(const std::string& name, TChannel::TOnFrame onFrame) {
    if (name.empty()) return {};
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    socklen_t len = 0;
    sockaddr_un a = Address(name, len);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || !SameUser(fd)) {
        close(fd);
        return {};
    }
    // Switched only after connecting, so that connect itself finishes or fails within the call.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    CefRefPtr<TChannel> channel(new TChannel(fd, true, std::move(onFrame), nullptr));
    // The read watch takes no reference: the caller must keep the returned one, or the destructor
    // ends the watch and closes the socket.
    channel->Start();
    return channel;
}

}  // namespace engine::wk

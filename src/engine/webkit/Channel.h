#pragma once
// The engine's own channel for process messages between the main process and a web process:
// a Unix stream socket carrying frames (length, page id, kind, bytes). WebKit's user messages
// cost more per message; this keeps the order of each sender's messages.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include "engine/CefBase.h"

namespace engine::wk {

enum : uint32_t {
    kFrameHello = 0,        // a page announces itself
    kFrameMessage = 1,      // a process message's byte form
};

class TChannel : public CefRefCounted<ICefBase> {
public:
    using TOnFrame = std::function<void(uint32_t pageId, uint32_t kind, const std::string& bytes)>;

    // Reads on the default main context. `blocking` writes wait until the bytes are out (the
    // web process sends before it may block its thread); otherwise they queue and flush as the
    // peer reads.
    TChannel(int fd, bool blocking, TOnFrame onFrame, std::function<void()> onClosed);
    ~TChannel() override;
    void Start();
    // Any thread. False once the channel is closed.
    bool Send(uint32_t pageId, uint32_t kind, const std::string& bytes);
    bool Open() const;

private:
    static int OnReadable(int fd, unsigned condition, void* self);
    static int OnWritable(int fd, unsigned condition, void* self);
    bool Flush();  // under lock_; false on a broken channel
    void Close();
    // Reads what is there; false when the channel broke.
    bool ReadAvailable();
    struct TFrame { uint32_t page, kind; std::string bytes; };
    // Takes the complete frames out of in_.
    bool TakeFrames(std::deque<TFrame>& out);
    void DispatchPending();
    std::deque<TFrame> pending_;

    int fd_;
    bool blocking_;
    TOnFrame onFrame_;
    std::function<void()> onClosed_;
    std::string in_;
    mutable std::mutex lock_;
    std::string out_;
    unsigned readSource_ = 0, writeSource_ = 0;
    bool closed_ = false;
};

// Browser side: listens on an abstract socket name (answered by Listen) for web processes of
// the same user.
std::string ListenForWebProcesses();
// The channel a page announced, or null.
CefRefPtr<TChannel> ChannelOfPage(uint32_t pageId);

// Render side: connects to the browser's name; null when that fails.
CefRefPtr<TChannel> ConnectToBrowser(const std::string& name, TChannel::TOnFrame onFrame);

}  // namespace engine::wk

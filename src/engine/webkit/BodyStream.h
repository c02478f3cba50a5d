#pragma once
// A response body handed from the IO thread to the engine in memory: the IO thread queues the
// pieces a resource handler delivers, and the engine reads them on the UI thread through a
// GInputStream, without a socket or a copy in between.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <gio/gio.h>

namespace engine::wk {

class TBodyPipe {
public:
    // Bytes queued before the producer is asked to wait: a few handler reads ahead of the engine.
    static constexpr size_t kQueueLimit = 1024 * 1024;

    struct TPiece {
        std::unique_ptr<char[]> data;
        size_t size = 0, capacity = 0, offset = 0;
    };

    // IO thread. A buffer of at least `capacity` bytes, reused from a drained piece when one is there.
    TPiece TakeBuffer(size_t capacity);
    // Queues a piece; false once the reader is gone.
    bool Push(TPiece piece);
    // True when there is room now; otherwise `wake` runs (on the reader's thread, or at once
    // when the reader goes) as soon as there is.
    bool RoomOrWake(std::function<void()> wake);
    // No more pieces: the reader sees the end after what is queued.
    void End();
    bool ReaderGone();

    // UI thread, for the stream.
    // Copies up to `count` bytes out (0 at the end); -1 when nothing is there yet, and then
    // `ready` runs once, under the pipe's lock, when bytes or the end arrive.
    long Take(void* out, size_t count, std::function<void()> ready);
    void ClearReady();
    // The reader is gone: queued bytes are dropped, a waiting producer is woken.
    void Close();

private:
    std::function<void()> RoomWaker();  // under the lock
    std::mutex lock_;
    std::deque<TPiece> pieces_;
    size_t queued_ = 0;
    bool ended_ = false, closed_ = false;
    TPiece spare_;
    std::function<void()> roomWake_, ready_;
};

// A new input stream reading the pipe; closing or dropping it tells the producer the reader went.
GInputStream* BodyStreamNew(std::shared_ptr<TBodyPipe> pipe);

}  // namespace engine::wk

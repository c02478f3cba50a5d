/*
 * Passes a response body from a producer to a GInputStream reader through a locked queue of
 * buffers. The producer takes a buffer, fills it and pushes it, asks for room before going on, and
 * ends the pipe after the last piece. A read that finds the queue empty leaves a hook in the pipe
 * and stays pending; the next push or the end fires the hook, which schedules another try in the
 * reader's main context. Closing the stream drops what is queued and wakes a waiting producer.
 */
#include "engine/webkit/BodyStream.h"

#include <algorithm>
#include <cstring>

namespace engine::wk {

// The piece comes back with size 0, and the caller must set the size to the bytes it wrote, since
// Push queues nothing for an empty piece.
TBodyPipe::TPiece TBodyPipe::TakeBuffer(size_t capacity) {
    {
        std::lock_guard g(lock_);
        if (spare_.data && spare_.capacity >= capacity) {
            TPiece p = std::move(spare_);
            spare_ = TPiece{};
            p.size = p.offset = 0;
            return p;
        }
    }
    TPiece p;
    p.data.reset(new char[capacity]);  // not zeroed: the handler fills it
    p.capacity = capacity;
    return p;
}

bool TBodyPipe::Push(TPiece piece) {
    // An empty piece must not enter the queue: Take would return 0 for it, which the reader
    // understands as the end of the body.
    if (piece.size == 0) return !ReaderGone();
    // A small piece in a large buffer is copied out, so the queue holds what it counts and the
    // large buffer serves the next read.
    if (piece.size * 4 < piece.capacity) {
        TPiece small;
        small.data.reset(new char[piece.size]);
        std::memcpy(small.data.get(), piece.data.get(), piece.size);
        small.size = small.capacity = piece.size;
        std::swap(small, piece);
        small.size = 0;
        std::lock_guard g(lock_);
        if (!spare_.data) spare_ = std::move(small);
    }
    std::function<void()> ready;
    {
        std::lock_guard g(lock_);
        if (closed_) return false;
        queued_ += piece.size;
        pieces_.push_back(std::move(piece));
        ready = std::move(ready_);
        // A moved-from std::function has an unspecified state, so it is cleared explicitly; the
        // hook fires once per waiting read.
        ready_ = nullptr;
        if (ready) ready();
    }
    return true;
}

// Answers true for a closed pipe as well, so that the producer doesn't wait for a reader that is
// gone and learns of it from Push.
bool TBodyPipe::RoomOrWake(std::function<void()> wake) {
    std::lock_guard g(lock_);
    if (closed_ || queued_ < kQueueLimit) return true;
    roomWake_ = std::move(wake);
    return false;
}

// Pieces already queued stay readable, because Take looks at ended_ only once the queue is empty.
void TBodyPipe::End() {
    std::lock_guard g(lock_);
    if (ended_) return;
    ended_ = true;
    std::function<void()> ready = std::move(ready_);
    ready_ = nullptr;
    if (ready) ready();
}

bool TBodyPipe::ReaderGone() {
    std::lock_guard g(lock_);
    return closed_;
}

// The caller must hold lock_. The waker is handed out once and run by the caller after unlocking,
// so it may call back into the pipe.
std::function<void()> TBodyPipe::RoomWaker() {
    std::function<void()> wake = std::move(roomWake_);
    roomWake_ = nullptr;
    return wake;
}

// Answers the bytes copied, 0 at the end of the body, or -1 when nothing is there yet; only with
// -1 is the ready hook kept.
long TBodyPipe::Take(void* out, size_t count, std::function<void()> ready) {
    std::function<void()> wake;
    long n = 0;
    {
        std::lock_guard g(lock_);
        if (pieces_.empty()) {
            if (ended_ || closed_) return 0;
            ready_ = std::move(ready);
            return -1;
        }
        auto* dst = static_cast<char*>(out);
        // With pieces of 10 and 6 bytes and a count of 12, the first is used up and removed, the
        // second stays with offset 2, and queued_ falls from 16 to 4.
        while (count > 0 && !pieces_.empty()) {
            TPiece& p = pieces_.front();
            const size_t k = std::min(count, p.size - p.offset);
            std::memcpy(dst, p.data.get() + p.offset, k);
            dst += k;
            count -= k;
            p.offset += k;
            n += static_cast<long>(k);
            if (p.offset == p.size) {
                if (p.capacity > spare_.capacity) spare_ = std::move(p);
                pieces_.pop_front();
            }
        }
        queued_ -= static_cast<size_t>(n);
        // Waking at half the limit, not just below it, lets the producer add several pieces before
        // it has to wait again.
        if (queued_ <= kQueueLimit / 2) wake = RoomWaker();
    }
    if (wake) wake();
    return n;
}

void TBodyPipe::ClearReady() {
    std::lock_guard g(lock_);
    ready_ = nullptr;
}

void TBodyPipe::Close() {
    std::function<void()> wake;
    {
        std::lock_guard g(lock_);
        closed_ = true;
        pieces_.clear();
        queued_ = 0;
        ready_ = nullptr;
        wake = RoomWaker();
    }
    if (wake) wake();
}

// ---- the stream ----

namespace {

struct CvBodyStream {
    GInputStream parent;
    // A heap-allocated shared_ptr, since GObject allocates the instance as raw memory and runs no
    // C++ constructors or destructors; Finalize deletes it.
    std::shared_ptr<TBodyPipe>* pipe;
    // The read in progress while the pipe has nothing yet (UI thread only).
    GTask* pending;
    void* buffer;
    gsize count;
    GSource* cancelSource;
};
struct CvBodyStreamClass {
    GInputStreamClass parent;
};

G_DEFINE_TYPE(CvBodyStream, cv_body_stream, G_TYPE_INPUT_STREAM)

CvBodyStream* Self(gpointer p) { return reinterpret_cast<CvBodyStream*>(p); }

void Complete(CvBodyStream* s, long n) {
    GTask* task = s->pending;
    // Cleared before the task returns, because the task may run its callback at once and that
    // callback may start the next read.
    s->pending = nullptr;
    if (s->cancelSource) {
        g_source_destroy(s->cancelSource);
        g_source_unref(s->cancelSource);
        s->cancelSource = nullptr;
    }
    if (n >= 0) g_task_return_int(task, n);
    else g_task_return_error_if_cancelled(task);
    g_object_unref(task);
}

gboolean OnReady(gpointer p);

// Called by the producer, under the pipe's lock (the pipe drops it before the stream goes):
// continues the pending read in the stream's own main context.
std::function<void()> ReadyHook(CvBodyStream* s, GMainContext* context, int priority) {
    return [s, context, priority] {
        // The read isn't finished here, since the producer may be on another thread and holds the
        // pipe's lock, which Take needs. The idle source owns a reference to the stream until it
        // has run.
        GSource* idle = g_idle_source_new();
        g_source_set_priority(idle, priority);
        g_source_set_callback(idle, OnReady, g_object_ref(s), g_object_unref);
        g_source_attach(idle, context);
        g_source_unref(idle);
    };
}

gboolean OnReady(gpointer p) {
    CvBodyStream* s = Self(p);
    // A cancellation may have completed the read after this callback was queued.
    if (!s->pending) return G_SOURCE_REMOVE;
    const long n = (*s->pipe)->Take(s->buffer, s->count,
                                    ReadyHook(s, g_task_get_context(s->pending), g_task_get_priority(s->pending)));
    if (n >= 0) Complete(s, n);
    return G_SOURCE_REMOVE;
}

// The hook is cleared first: it holds a bare stream pointer, and completing the task may release
// the last reference to the stream. Taking the pipe's lock also waits out a hook that is just
// running.
gboolean OnCancelled(GCancellable*, gpointer p) {
    CvBodyStream* s = Self(p);
    if (s->pending) {
        (*s->pipe)->ClearReady();
        Complete(s, -1);
    }
    return G_SOURCE_REMOVE;
}

void ReadAsync(GInputStream* stream, void* buffer, gsize count, int priority, GCancellable* cancellable,
               GAsyncReadyCallback callback, gpointer data) {
    CvBodyStream* s = Self(stream);
    GTask* task = g_task_new(stream, cancellable, callback, data);
    g_task_set_priority(task, priority);
    if (g_task_return_error_if_cancelled(task)) return g_object_unref(task);
    GMainContext* context = g_task_get_context(task);
    const long n = (*s->pipe)->Take(buffer, count, ReadyHook(s, context, priority));
    if (n >= 0) {
        g_task_return_int(task, n);
        return g_object_unref(task);
    }
    // The hook may already have fired, but OnReady runs in this same context and so not before
    // this function has returned and the fields are set.
    s->pending = task;
    s->buffer = buffer;
    s->count = count;
    if (cancellable) {
        // The source needs no reference to the stream: the pending task holds one, and Complete
        // destroys the source before it lets the task go.
        s->cancelSource = g_cancellable_source_new(cancellable);
        g_source_set_callback(s->cancelSource, G_SOURCE_FUNC(OnCancelled), s, nullptr);
        g_source_attach(s->cancelSource, context);
    }
}

gssize ReadFinish(GInputStream*, GAsyncResult* result, GError** error) {
    return g_task_propagate_int(G_TASK(result), error);
}

gboolean CloseStream(GInputStream* stream, GCancellable*, GError**) {
    (*Self(stream)->pipe)->Close();
    return TRUE;
}

void Finalize(GObject* object) {
    delete Self(object)->pipe;
    G_OBJECT_CLASS(cv_body_stream_parent_class)->finalize(object);
}

void cv_body_stream_class_init(CvBodyStreamClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = Finalize;
    GInputStreamClass* in = G_INPUT_STREAM_CLASS(klass);
    // Asynchronous reads only: the engine reads response bodies that way, and a blocking read
    // on the UI thread would wait for the IO thread.
    in->read_async = ReadAsync;
    in->read_finish = ReadFinish;
    in->close_fn = CloseStream;
}

void cv_body_stream_init(CvBodyStream* s) {
    s->pipe = nullptr;
    s->pending = nullptr;
    s->buffer = nullptr;
    s->count = 0;
    s->cancelSource = nullptr;
}

}  // namespace

GInputStream* BodyStreamNew(std::shared_ptr<TBodyPipe> pipe) {
    auto* s = Self(g_object_new(cv_body_stream_get_type(), nullptr));
    s->pipe = new std::shared_ptr<TBodyPipe>(std::move(pipe));
    return G_INPUT_STREAM(s);
}

}  // namespace engine::wk

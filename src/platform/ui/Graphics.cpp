/*
 * Turns encoded images into premultiplied 32-bit bitmaps. GdkPixbuf decodes a file or a block of
 * memory into an animation, FramesOf steps through it, and FromPixbuf converts each frame into the
 * pixel layout TBitmap32 stores. A failed load throws before the picture's frames are replaced, so
 * the old content stays.
 */
#include "platform/ui/Graphics.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/Error.h"

namespace ui {

// Negative sizes count as 0. The cast comes before the multiplication so that the product is not
// computed in int.
void TBitmap32::SetSize(int width, int height) {
    width_ = width < 0 ? 0 : width;
    height_ = height < 0 ? 0 : height;
    pixels_.assign(static_cast<std::size_t>(width_) * height_, 0u);
}

void TBitmap32::Fill(TColor color, std::uint8_t alpha) {
    // Adding 127 rounds to nearest: a channel of 3 at alpha 128 is 384 / 255, stored as 2 where
    // plain division would give 1.
    auto pm = [alpha](std::uint32_t c) { return (c * alpha + 127) / 255; };
    std::uint32_t v = (std::uint32_t(alpha) << 24) | (pm(RedOf(color)) << 16) | (pm(GreenOf(color)) << 8) | pm(BlueOf(color));
    std::fill(pixels_.begin(), pixels_.end(), v);
}

namespace {

TBitmap32 FromPixbuf(GdkPixbuf* pb) {
    int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
    int stride = gdk_pixbuf_get_rowstride(pb), channels = gdk_pixbuf_get_n_channels(pb);
    bool alpha = gdk_pixbuf_get_has_alpha(pb);
    const guchar* src = gdk_pixbuf_read_pixels(pb);
    TBitmap32 out(w, h);
    for (int y = 0; y < h; ++y) {
        // Rows may be padded, so the stride is used rather than width times channels.
        const guchar* row = src + static_cast<std::size_t>(y) * stride;
        std::uint32_t* dst = out.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const guchar* p = row + x * channels;
            // Without an alpha channel p[3] is not part of this pixel, which then counts as
            // opaque.
            std::uint32_t a = alpha ? p[3] : 255;
            auto pm = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            dst[x] = (a << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
        }
    }
    return out;
}

std::vector<TPicture::Frame> FramesOf(GdkPixbufAnimation* anim) {
    std::vector<TPicture::Frame> frames;
    if (gdk_pixbuf_animation_is_static_image(anim)) {
        // The static image belongs to the animation and is not released here.
        frames.push_back({FromPixbuf(gdk_pixbuf_animation_get_static_image(anim)), 0});
        return frames;
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal start{0, 0};
    // The clock is simulated: it starts at zero and moves on by each frame's delay, so collecting
    // the frames never waits.
    GdkPixbufAnimationIter* it = gdk_pixbuf_animation_get_iter(anim, &start);
    GTimeVal now = start;
    // One loop of the animation: it ends where the first frame comes round again, or where the
    // animation reports no further frame; bounded for safety.
    for (int i = 0; i < 1000; ++i) {
        int delay = gdk_pixbuf_animation_iter_get_delay_time(it);
        TBitmap32 bmp = FromPixbuf(gdk_pixbuf_animation_iter_get_pixbuf(it));
        if (i > 0 && delay == frames.front().delayMs && bmp.Pixels() == frames.front().bitmap.Pixels()) break;
        frames.push_back({std::move(bmp), delay < 0 ? 0 : delay});
        // A negative delay means the frame stays for good; it is stored as 0 and ends the walk.
        if (delay < 0) break;
        // Milliseconds become microseconds, 40 giving 40000. A delay of 0 advances by 10 ms, since
        // otherwise the iterator would not move on; the stored delay remains 0.
        g_time_val_add(&now, static_cast<glong>(delay > 0 ? delay : 10) * 1000);
        gdk_pixbuf_animation_iter_advance(it, &now);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(it);
    return frames;
}

}  // namespace

void TPicture::LoadFromFile(const std::string& fileName) {
    GError* err = nullptr;
    GdkPixbufAnimation* anim = gdk_pixbuf_animation_new_from_file(fileName.c_str(), &err);
    if (!anim) {
        std::string why = err ? err->message : "unknown error";
        if (err) g_error_free(err);
        throw ECorvane("cannot load picture " + fileName + ": " + why);
    }
    frames_ = FramesOf(anim);
    g_object_unref(anim);
}

void TPicture::LoadFromMemory(const void* data, std::size_t size) {
    GError* err = nullptr;
    // No destroy function is passed, so the memory stays the caller's.
    GInputStream* in = g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), nullptr);
    GdkPixbufAnimation* anim = gdk_pixbuf_animation_new_from_stream(in, nullptr, &err);
    g_object_unref(in);
    if (!anim) {
        std::string why = err ? err->message : "unknown error";
        if (err) g_error_free(err);
        throw ECorvane("cannot load picture: " + why);
    }
    frames_ = FramesOf(anim);
    g_object_unref(anim);
}

const TBitmap32& TPicture::Bitmap() const {
    // Static, so the reference answered for an empty picture stays valid.
    static const TBitmap32 empty;
    return frames_.empty() ? empty : frames_[0].bitmap;
}

void TIcon::LoadFromFile(const std::string& fileName) {
    // Loaded into a local first: if that throws, the icon keeps both its old picture and its file
    // name.
    TPicture p;
    p.LoadFromFile(fileName);
    picture_ = std::move(p);
    fileName_ = fileName;
}

int TImageList::Add(TBitmap32 bitmap) {
    images_.push_back(std::move(bitmap));
    return static_cast<int>(images_.size()) - 1;
}

const TBitmap32& TImageList::Get(int index) const {
    // The check comes before the cast, which would turn -1 into a huge index.
    if (index < 0 || index >= Count()) throw ECorvane("List index out of bounds (" + std::to_string(index) + ")");
    return images_[static_cast<std::size_t>(index)];
}

}  // namespace ui

#pragma once
// Pixels and pictures: a 32-bit bitmap (blue, green, red, alpha per pixel, premultiplied as a
// layered window wants it) and pictures loaded through GdkPixbuf (PNG, GIF with its frames, JPEG,
// icons). Loading needs no display.
#include <cstdint>
#include <string>
#include <vector>
#include <utility>

#include "platform/ui/UiTypes.h"

namespace ui {

class TBitmap32 {
public:
    TBitmap32() = default;
    TBitmap32(int width, int height) { SetSize(width, height); }

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    // New pixels are transparent black; the old content is dropped.
    void SetSize(int width, int height);
    void Fill(TColor color, std::uint8_t alpha);

    // Pixel as 0xAARRGGBB (the bytes in memory: blue, green, red, alpha).
    std::uint32_t Pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    void SetPixel(int x, int y, std::uint32_t argb) { pixels_[static_cast<std::size_t>(y) * width_ + x] = argb; }
    std::uint32_t* ScanLine(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    const std::uint32_t* ScanLine(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    const std::vector<std::uint32_t>& Pixels() const { return pixels_; }

private:
    int width_ = 0, height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

// One still picture or the frames of an animation, each with its delay.
class TPicture {
public:
    struct Frame {
        TBitmap32 bitmap;
        int delayMs = 0;
    };
    // Throws ECorvane with the reason when the file cannot be read as a picture.
    void LoadFromFile(const std::string& fileName);
    void LoadFromMemory(const void* data, std::size_t size);
    bool Empty() const { return frames_.empty(); }
    int Width() const { return frames_.empty() ? 0 : frames_[0].bitmap.Width(); }
    int Height() const { return frames_.empty() ? 0 : frames_[0].bitmap.Height(); }
    bool Animated() const { return frames_.size() > 1; }
    const std::vector<Frame>& Frames() const { return frames_; }
    const TBitmap32& Bitmap() const;
    // One still frame made in code (a blank tray icon, for instance).
    void Assign(TBitmap32 bitmap) { frames_.assign(1, Frame{std::move(bitmap), 0}); }

private:
    std::vector<Frame> frames_;
};

// The application or tray icon: a picture and the file it came from.
class TIcon {
public:
    void LoadFromFile(const std::string& fileName);
    bool Empty() const { return picture_.Empty(); }
    const std::string& FileName() const { return fileName_; }
    const TPicture& Picture() const { return picture_; }

private:
    std::string fileName_;
    TPicture picture_;
};

// Images by index, for menus and buttons.
class TImageList {
public:
    int Add(TBitmap32 bitmap);
    int Count() const { return static_cast<int>(images_.size()); }
    const TBitmap32& Get(int index) const;

private:
    std::vector<TBitmap32> images_;
};

}  // namespace ui

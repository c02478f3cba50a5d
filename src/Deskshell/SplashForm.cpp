/*
 * Composes the splash in memory and hands it to the window as one layered bitmap. The constructor
 * loads the background and, only if that worked, an optional GIF. Paint draws the current frame
 * over the background and sets the timer's interval; the timer calls NextFrame, which advances the
 * frame and paints again. A background that fails to load gives way to the built-in picture, and a
 * GIF that fails is left out.
 */
#include "Deskshell/SplashForm.h"

#include <algorithm>

#include "Deskshell/SplashSettings.h"
#include "platform/DebugOutput.h"
#include "platform/ui/Application.h"

namespace {

// Integer blend from a toward b, truncated toward zero: 0x1E to 0x0B at 198 of 396 is 30 - 9 = 21.
std::uint8_t Mix(int a, int b, int num, int den) { return static_cast<std::uint8_t>(a + (b - a) * num / den); }

// Source over destination, both premultiplied.
void DrawOver(ui::TBitmap32& dst, const ui::TBitmap32& src, int left, int top) {
    for (int y = 0; y < src.Height(); ++y) {
        const int dy = top + y;
        // Pixels beyond the destination are skipped, so the offsets may be negative or push the
        // source partly outside.
        if (dy < 0 || dy >= dst.Height()) continue;
        for (int x = 0; x < src.Width(); ++x) {
            const int dx = left + x;
            if (dx < 0 || dx >= dst.Width()) continue;
            const std::uint32_t s = src.Pixel(x, y), d = dst.Pixel(dx, dy);
            const std::uint32_t inv = 255 - (s >> 24);
            std::uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                // The source already carries its alpha, so only the destination is scaled; 127
                // rounds the division. With source alpha 128, inv is 127, and a destination value
                // of 200 adds 100. The alpha byte is computed in the same way.
                std::uint32_t c = ((s >> shift) & 0xFF) + (((d >> shift) & 0xFF) * inv + 127) / 255;
                // The cap keeps an oversized sum from spilling into the next channel.
                out |= std::min<std::uint32_t>(c, 255) << shift;
            }
            dst.SetPixel(dx, dy, out);
        }
    }
}

}  // namespace

ui::TBitmap32 BuiltInSplashPicture() {
    const int w = 506, h = 396;
    ui::TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A blue gradient with a pale ring in the middle.
            int r = Mix(0x1E, 0x0B, y, h), g = Mix(0x6A, 0x2E, y, h), bl = Mix(0xC8, 0x6E, y, h);
            // cy is zero at y = 178, which puts the ring 20 pixels above the middle. Comparing
            // squared distances with squared radii avoids a root.
            const int cx = x - w / 2, cy = y - h / 2 + 20, d2 = cx * cx + cy * cy;
            if (d2 > 58 * 58 && d2 < 70 * 70) r = g = bl = 0xF0;
            // A pale bar three pixels high, rows 337 to 339, from column 81 to 425.
            if (y > h - 60 && y < h - 56 && x > 80 && x < w - 80) r = g = bl = 0xC8;
            b.SetPixel(x, y, 0xFF000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(bl));
        }
    return b;
}

void LoadAnimatedGif(TSplashPicture& control, const std::string& fileName, int speed) {
    control.Picture.LoadFromFile(fileName);
    control.FrameIndex = 0;
    // Zero or less becomes 100, which also keeps Paint from dividing by zero.
    control.SpeedPercent = speed > 0 ? speed : 100;
}

TfrmSplashFrm::TfrmSplashFrm(ui::TComponent* owner, const std::string& programFolder) : ui::TForm(owner) {
    SetBorderStyle(ui::TFormBorderStyle::bsNone);
    SetPosition(ui::TPosition::poScreenCenter);
    SetBounds(0, 0, 505, 395);
    FGifImage.Left = 128;
    FGifImage.Top = 96;
    OnClose = [this](ui::TComponent*, ui::TCloseAction& action) {
        // A second start keeps its splash as the hidden main form until it ends.
        if (ui::Application().MainForm() != this) action = ui::TCloseAction::caFree;
    };
    FormCreate(programFolder);
}

void TfrmSplashFrm::CreateParams(ui::TCreateParams& params) {
    ui::TForm::CreateParams(params);
    // Per-pixel content, and no entry of its own in the task bar.
    params.ExStyle |= ui::WS_EX_LAYERED | ui::WS_EX_TOOLWINDOW;
}

void TfrmSplashFrm::FormCreate(const std::string& programFolder) {
    const TSplashSettings settings = ReadSplashSettings(programFolder);
    try {
        if (!settings.picture.empty()) FImg1.Picture.LoadFromFile(settings.picture);
    } catch (const std::exception& e) {
        platform::OutputDebugString(std::string("splash: ") + e.what());
    }
    // Without a loaded background the window keeps the constructor's size and the GIF settings are
    // ignored.
    if (!FImg1.Picture.Empty()) {
        SetBounds(Left(), Top(), FImg1.Width(), FImg1.Height());
        if (!settings.gif.empty()) {
            try {
                DoubleBuffered = true;
                LoadAnimatedGif(FGifImage, settings.gif, settings.animationSpeed);
                // Reached only when the load did not throw, so a broken GIF stays hidden.
                FGifImage.Visible = true;
                // Centred first, then each configured coordinate replaces its own axis: a GIF 100
                // wide in a window 500 wide starts at 200 unless gifLeft is set.
                FGifImage.Left = (Width() - FGifImage.Width()) / 2;
                FGifImage.Top = (Height() - FGifImage.Height()) / 2;
                if (settings.gifLeft) FGifImage.Left = *settings.gifLeft;
                if (settings.gifTop) FGifImage.Top = *settings.gifTop;
            } catch (const std::exception& e) {
                platform::OutputDebugString(std::string("splash: ") + e.what());
            }
        }
    }
    if (FGifImage.Visible && FGifImage.Picture.Animated()) {
        // Created before the Paint below, which gives it its first interval. The form is its
        // owner.
        FGifImage.Timer = new ui::TTimer(this);
        FGifImage.Timer->OnTimer = [this](ui::TComponent*) { NextFrame(); };
    }
    Paint();
}

void TfrmSplashFrm::NextFrame() {
    const auto& frames = FGifImage.Picture.Frames();
    if (frames.empty()) return;
    // Wraps around: with three frames, index 2 is followed by 0.
    FGifImage.FrameIndex = (FGifImage.FrameIndex + 1) % frames.size();
    Paint();
}

void TfrmSplashFrm::Paint() {
    // This is a copy, so each frame is drawn over a clean background and the stored picture stays
    // unchanged.
    ui::TBitmap32 shown = FImg1.Picture.Empty() ? BuiltInSplashPicture() : FImg1.Picture.Bitmap();
    if (FGifImage.Visible && !FGifImage.Picture.Empty()) {
        const auto& frame = FGifImage.Picture.Frames()[FGifImage.FrameIndex];
        DrawOver(shown, frame.bitmap, FGifImage.Left, FGifImage.Top);
        if (FGifImage.Timer) {
            const int delay = frame.delayMs > 0 ? frame.delayMs : 100;
            // A frame of 50 ms at 250 percent lasts 20 ms; one of 10 ms would come to 4 and is
            // raised to 10. A frame without a delay counts as 100 ms.
            FGifImage.Timer->SetInterval(static_cast<unsigned>(std::max(10, delay * 100 / FGifImage.SpeedPercent)));
        }
    }
    // The presenter takes layered content only from a window that exists.
    HandleNeeded();
    UpdateLayered(shown, 255);
}

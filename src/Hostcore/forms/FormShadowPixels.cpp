/*
 * Paints a window's shadow in memory, without touching any window. BuildShadowTemplate draws,
 * blurs and tints one small square; ComposeShadowFrame then cuts that square into corners and
 * repeats single lines between them, so a frame of any size needs no new blur; CopyFormSnapshot
 * lays the form's picture inside the margins. The only state kept between calls is the
 * multiplication table, which does not change once filled.
 */
#include "Hostcore/forms/FormShadowPixels.h"

#include <algorithm>
#include <array>

namespace {

// Quotients are truncated: 100 and 200 give 20000 / 255 = 78, while a factor of 255 leaves the
// other one unchanged.
struct TAlphaMulTable {
    std::array<std::array<std::uint8_t, 256>, 256> v;
    TAlphaMulTable() {
        for (int i = 0; i < 256; ++i)
            for (int j = 0; j < 256; ++j) v[i][j] = static_cast<std::uint8_t>(i * j / 255);
    }
};

const TAlphaMulTable& AlphaMulTable() {
    static const TAlphaMulTable table;
    return table;
}

std::uint32_t Channel(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xFFu; }

// Copies a w x h block, clipped to both bitmaps.
void CopyBlock(const ui::TBitmap32& from, int sx, int sy, ui::TBitmap32& to, int dx, int dy, int w, int h) {
    for (int y = 0; y < h; ++y) {
        // Clipping pixel by pixel lets ComposeShadowFrame pass negative targets: in a frame 20
        // wide the right corner starts at 20 - 32 = -12, and its first 12 columns are skipped.
        if (sy + y < 0 || sy + y >= from.Height() || dy + y < 0 || dy + y >= to.Height()) continue;
        for (int x = 0; x < w; ++x) {
            if (sx + x < 0 || sx + x >= from.Width() || dx + x < 0 || dx + x >= to.Width()) continue;
            to.SetPixel(dx + x, dy + y, from.Pixel(sx + x, sy + y));
        }
    }
}

}  // namespace

std::uint8_t AlphaMul(std::uint8_t i, std::uint8_t j) { return AlphaMulTable().v[i][j]; }

void BlurBitmap(ui::TBitmap32& bitmap, int passes) {
    const int w = bitmap.Width(), h = bitmap.Height();
    // An empty bitmap would give std::clamp an upper bound of -1 below its lower bound 0, which it
    // does not allow.
    if (w == 0 || h == 0) return;
    auto clampX = [w](int x) { return std::clamp(x, 0, w - 1); };
    auto clampY = [h](int y) { return std::clamp(y, 0, h - 1); };
    for (int d = 1; d <= passes; ++d) {
        for (int y = 0; y < h; ++y) {
            // Near the top this clamps to row 0, so row 0 partly reads values it has just written;
            // the result depends on working top down and left to right.
            const std::uint32_t* above = bitmap.ScanLine(clampY(y - d));
            const std::uint32_t* below = bitmap.ScanLine(clampY(y + d));
            std::uint32_t* row = bitmap.ScanLine(y);
            for (int x = 0; x < w; ++x) {
                const int l = clampX(x - d), r = clampX(x + d);
                const std::uint32_t p[4] = {above[l], above[r], below[l], below[r]};
                std::uint32_t out = row[x] & 0xFF000000u;
                for (int shift : {0, 8, 16}) {
                    std::uint32_t sum = 0;
                    for (std::uint32_t q : p) sum += Channel(q, shift);
                    // Four channel values add up to at most 1020, so the shifted mean stays within
                    // 255 and cannot spill into the next channel.
                    out |= (sum >> 2) << shift;
                }
                row[x] = out;
            }
        }
    }
}

void TintShadowEdges(ui::TBitmap32& bitmap, ui::TColor shadowColor) {
    const int w = bitmap.Width(), h = bitmap.Height();
    // The colour is 0x00BBGGRR.
    const auto red = static_cast<std::uint8_t>(shadowColor & 0xFF);
    const auto green = static_cast<std::uint8_t>((shadowColor >> 8) & 0xFF);
    const auto blue = static_cast<std::uint8_t>((shadowColor >> 16) & 0xFF);
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            if (!(x < kShadowMargin || x >= w - kShadowMargin || y <= kShadowMargin || y >= h - kShadowMargin)) continue;
            // Black and white blur to grey, so blue stands for all three channels. With v = 128 a
            // red of 100 becomes 100 * 128 / 255 = 50 at alpha 128.
            const auto v = static_cast<std::uint8_t>(row[x] & 0xFF);
            row[x] = (std::uint32_t(v) << 24) | (std::uint32_t(AlphaMul(red, v)) << 16) |
                     (std::uint32_t(AlphaMul(green, v)) << 8) | AlphaMul(blue, v);
        }
    }
}

ui::TBitmap32 BuildShadowTemplate(ui::TColor shadowColor, int blurAmount) {
    ui::TBitmap32 t(kShadowTemplateSize, kShadowTemplateSize);  // black, as new pixels are
    for (int y = kShadowMargin; y <= 118; ++y)
        for (int x = kShadowMargin; x <= 118; ++x) t.SetPixel(x, y, 0x00FFFFFFu);
    // The blur has to come first, because the tint turns the blurred grey into alpha.
    BlurBitmap(t, blurAmount);
    TintShadowEdges(t, shadowColor);
    return t;
}

void ComposeShadowFrame(const ui::TBitmap32& t, ui::TBitmap32& frame) {
    const int W = frame.Width(), H = frame.Height();
    CopyBlock(t, 0, 0, frame, 0, 0, 32, 32);
    CopyBlock(t, 103, 0, frame, W - 32, 0, 32, 32);
    CopyBlock(t, 0, 103, frame, 0, H - 32, 32, 32);
    CopyBlock(t, 103, 103, frame, W - 32, H - 32, 32, 32);
    // From 64 on there is a gap to fill: at 64, x runs from 31 to 31. Column 65 lies near the
    // template's middle, away from its corners, so it can be repeated along the whole edge.
    if (W >= 64) {
        for (int y = 0; y <= 16; ++y)
            for (int x = 31; x <= W - 33; ++x) {
                frame.SetPixel(x, y, t.Pixel(65, y));
                frame.SetPixel(x, H - 17 + y, t.Pixel(65, 118 + y));
            }
    }
    if (H >= 63)
        for (int y = 30; y <= H - 33; ++y)
            for (int x = 0; x <= 15; ++x) frame.SetPixel(x, y, t.Pixel(x, 65));
    if (H >= 64)
        for (int y = 31; y <= H - 33; ++y)
            for (int x = 0; x <= 16; ++x) frame.SetPixel(W - 17 + x, y, t.Pixel(118 + x, 65));
}

bool CopyFormSnapshot(const ui::TBitmap32& snapshot, ui::TBitmap32& frame) {
    // The frame must be at least 18 pixels larger each way. A form 100 wide has a frame of 132,
    // and 117 passes; a snapshot still 120 wide would give 137 and be refused.
    if (snapshot.Width() + 17 >= frame.Width() || snapshot.Height() + 17 >= frame.Height()) return false;
    for (int y = 0; y < snapshot.Height(); ++y) {
        const std::uint32_t* from = snapshot.ScanLine(y);
        std::uint32_t* to = frame.ScanLine(y + kShadowMargin) + kShadowMargin;
        for (int x = 0; x < snapshot.Width(); ++x) to[x] = from[x] | 0xFF000000u;
    }
    return true;
}

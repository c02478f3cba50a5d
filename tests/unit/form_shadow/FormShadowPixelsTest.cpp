#include "Hostcore/forms/FormShadowPixels.h"

#include <gtest/gtest.h>

namespace {

std::uint32_t Alpha(std::uint32_t p) { return p >> 24; }

TEST(FormShadowPixels, AlphaMultiplicationIsTheTruncatedProduct) {
    struct Case {
        int i, j, product;
    };
    const Case cases[] = {{0, 255, 0}, {255, 255, 255}, {255, 200, 200}, {128, 255, 128}, {128, 128, 64}, {254, 1, 0}, {16, 16, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(AlphaMul(std::uint8_t(c.i), std::uint8_t(c.j)), c.product) << c.i << " x " << c.j;
}

// One row: the rows above and below clamp to the row itself, which the pass is rewriting as it
// goes, so each pixel sees its left neighbour's new value.
TEST(FormShadowPixels, ABlurPassWorksInPlaceWithClampedNeighboursAndKeepsAlpha) {
    ui::TBitmap32 row(3, 1);
    row.SetPixel(0, 0, 0x00000000u);
    row.SetPixel(1, 0, 0x40FF80FFu);  // alpha 0x40, red 0xFF, green 0x80, blue 0xFF
    row.SetPixel(2, 0, 0x00000000u);
    BlurBitmap(row, 1);
    // Blue: (0+255+0+255)>>2 = 127, then (127+0+127+0)>>2 = 63, then (63+0+63+0)>>2 = 31.
    EXPECT_EQ(row.Pixel(0, 0), 0x007F407Fu);
    EXPECT_EQ(row.Pixel(1, 0), 0x403F203Fu) << "alpha stays";
    EXPECT_EQ(row.Pixel(2, 0), 0x001F101Fu);
}

TEST(FormShadowPixels, TintGivesTheMarginsTheirBlueAsAlphaAndThePremultipliedColour) {
    ui::TBitmap32 b(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) b.SetPixel(x, y, 0x00C8C8C8u);  // blue 200
    TintShadowEdges(b, 0x0080FF);                                   // red 255, green 128, blue 0
    struct Case {
        int x, y;
        bool margin;
    };
    // The top margin is 17 rows deep, the others 16.
    const Case cases[] = {{0, 20, true},  {15, 20, true},  {16, 20, false}, {23, 20, false}, {24, 20, true},
                          {20, 16, true}, {20, 17, false}, {20, 23, false}, {20, 24, true},  {39, 39, true}};
    for (const auto& c : cases) {
        const std::uint32_t p = b.Pixel(c.x, c.y);
        if (c.margin) EXPECT_EQ(p, 0xC8C86400u) << c.x << "," << c.y;  // alpha 200, red 200, green 100, blue 0
        else EXPECT_EQ(p, 0x00C8C8C8u) << c.x << "," << c.y;
    }
}

TEST(FormShadowPixels, TheTemplateFadesInFromTheOutsideAndLeavesItsMiddleUntinted) {
    const ui::TBitmap32 t = BuildShadowTemplate(ui::clBlack, 2);
    ASSERT_EQ(t.Width(), kShadowTemplateSize);
    ASSERT_EQ(t.Height(), kShadowTemplateSize);
    // Across each margin the opacity never falls from the outside inwards; the outermost pixels
    // are clear, the innermost of each margin is not. Black: the premultiplied colour is 0.
    auto fadesIn = [&](int x0, int y0, int dx, int dy, int n) {
        std::uint32_t last = 0;
        for (int i = 0; i < n; ++i) {
            const std::uint32_t p = t.Pixel(x0 + i * dx, y0 + i * dy);
            EXPECT_GE(Alpha(p), last) << x0 + i * dx << "," << y0 + i * dy;
            EXPECT_EQ(p & 0xFFFFFFu, 0u) << x0 + i * dx << "," << y0 + i * dy;
            last = Alpha(p);
        }
        EXPECT_EQ(Alpha(t.Pixel(x0, y0)), 0u);
        EXPECT_GT(last, 0u);
    };
    fadesIn(0, 65, 1, 0, 16);     // left
    fadesIn(134, 65, -1, 0, 16);  // right
    fadesIn(65, 0, 0, 1, 17);     // top, 17 rows
    fadesIn(65, 134, 0, -1, 16);  // bottom
    // The blur runs along rows, so left and right mirror each other.
    for (int d = 0; d < kShadowMargin; ++d) EXPECT_EQ(t.Pixel(d, 65), t.Pixel(134 - d, 65)) << d;
    // Inside the margins: blurred white, no alpha.
    for (auto [x, y] : {std::pair{65, 17}, {65, 65}, {16, 65}, {118, 65}, {65, 118}}) {
        const std::uint32_t p = t.Pixel(x, y);
        EXPECT_EQ(Alpha(p), 0u) << x << "," << y;
        EXPECT_GT(p & 0xFFu, 0u) << x << "," << y;
        EXPECT_EQ(p & 0xFFu, (p >> 16) & 0xFFu) << "grey: " << x << "," << y;
    }
}

// A template whose every pixel names its own place, to see which one lands where.
ui::TBitmap32 NamingTemplate() {
    ui::TBitmap32 t(kShadowTemplateSize, kShadowTemplateSize);
    for (int y = 0; y < t.Height(); ++y)
        for (int x = 0; x < t.Width(); ++x) t.SetPixel(x, y, 0xFF000000u | (std::uint32_t(x) << 8) | std::uint32_t(y));
    return t;
}

std::uint32_t At(int x, int y) { return 0xFF000000u | (std::uint32_t(x) << 8) | std::uint32_t(y); }

TEST(FormShadowPixels, TheFrameTakesCornersAlwaysAndEachBandOnlyAboveItsThreshold) {
    const ui::TBitmap32 t = NamingTemplate();
    struct Case {
        int w, h;  // the form's size
        bool topBottom, left, right;
    };
    const Case cases[] = {
        {31, 31, false, true, false},  // narrower than 32: no top and bottom; 31 high: the left band's one row only
        {32, 32, true, true, true},
        {40, 30, true, false, false},  // lower than 31: no side bands
        {31, 32, false, true, true},
        {300, 200, true, true, true},
    };
    for (const auto& c : cases) {
        ui::TBitmap32 f(c.w + 32, c.h + 32);
        const int W = f.Width(), H = f.Height();
        ComposeShadowFrame(t, f);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(f.Pixel(1, 1), At(1, 1));
        EXPECT_EQ(f.Pixel(W - 32 + 2, 3), At(105, 3));
        EXPECT_EQ(f.Pixel(4, H - 32 + 5), At(4, 108));
        EXPECT_EQ(f.Pixel(W - 1, H - 1), At(134, 134));
        // Bands: the template's middle column or row, drawn across.
        if (c.topBottom) {
            EXPECT_EQ(f.Pixel(31, 0), At(65, 0));
            EXPECT_EQ(f.Pixel(W - 33, 16), At(65, 16));
            EXPECT_EQ(f.Pixel(40 < W - 33 ? 40 : 31, H - 17), At(65, 118));
            EXPECT_EQ(f.Pixel(31, H - 1), At(65, 134));
        } else {
            EXPECT_NE(f.Pixel(31, 0), At(65, 0));
        }
        if (c.left) {
            EXPECT_EQ(f.Pixel(0, 30), At(0, 65));
            EXPECT_EQ(f.Pixel(15, H - 33), At(15, 65));
        } else {
            EXPECT_NE(f.Pixel(0, 30), At(0, 65));
        }
        if (c.right) {
            EXPECT_EQ(f.Pixel(W - 17, 31), At(118, 65));
            EXPECT_EQ(f.Pixel(W - 1, H - 33), At(134, 65));
        } else {
            EXPECT_NE(f.Pixel(W - 1, 31), At(134, 65));
        }
    }
}

TEST(FormShadowPixels, TheSnapshotLiesOpaqueUnderTheFormsPlace) {
    ui::TBitmap32 frame(40 + 32, 30 + 32), snap(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) snap.SetPixel(x, y, 0x00332211u);
    ASSERT_TRUE(CopyFormSnapshot(snap, frame));
    EXPECT_EQ(frame.Pixel(16, 16), 0xFF332211u);
    EXPECT_EQ(frame.Pixel(16 + 39, 16 + 29), 0xFF332211u);
    EXPECT_EQ(frame.Pixel(15, 16), 0u);
    EXPECT_EQ(frame.Pixel(16 + 40, 16), 0u);
    // A snapshot that would reach into the margin is not copied.
    ui::TBitmap32 big(60, 30);
    ui::TBitmap32 small(40 + 32, 30 + 32);
    EXPECT_FALSE(CopyFormSnapshot(big, small));
    EXPECT_EQ(small.Pixel(20, 20), 0u);
}

}  // namespace

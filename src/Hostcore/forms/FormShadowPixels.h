#pragma once
// The drop shadow's pixels: a small template blurred and tinted once, and the frame of any size
// assembled from its corners and single rows and columns (premultiplied BGRA, as layered windows
// take them).
#include <cstdint>

#include "platform/ui/Graphics.h"
#include "platform/ui/UiTypes.h"

// Width of the shadow on each side of the form, in pixels.
inline constexpr int kShadowMargin = 16;
// Side of the square template the frames are cut from.
inline constexpr int kShadowTemplateSize = 135;

// i * j / 255 (integer division), from a table filled once.
std::uint8_t AlphaMul(std::uint8_t i, std::uint8_t j);

// `passes` box passes with the offsets 1, 2, ... passes, in place: each pixel's colour becomes the
// mean of its four diagonal neighbours at that offset (clamped into the bitmap), the rows above
// already holding the pass's values. Alpha stays.
void BlurBitmap(ui::TBitmap32& bitmap, int passes);

// The outer 16 pixels (17 at the top) get their blue value as alpha and the premultiplied shadow
// colour at that alpha.
void TintShadowEdges(ui::TBitmap32& bitmap, ui::TColor shadowColor);

// The template: a white square inside a black one, blurred and tinted.
ui::TBitmap32 BuildShadowTemplate(ui::TColor shadowColor, int blurAmount);

// Corners and bands of the template into `frame`, whose size is the form's plus the margin on
// each side; bands that do not fit a small form are left out.
void ComposeShadowFrame(const ui::TBitmap32& shadowTemplate, ui::TBitmap32& frame);

// The form's pixels under the form's place in the frame, opaque. False when the snapshot does
// not fit inside the frame's margins (nothing copied then).
bool CopyFormSnapshot(const ui::TBitmap32& snapshot, ui::TBitmap32& frame);

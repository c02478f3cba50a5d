#pragma once
// JPEG images (libjpeg-turbo).
#include <string>

#include "platform/ScreenGrabber.h"

namespace platform {

// The image as JPEG bytes at `quality` (1 to 100). Throws ECorvane.
std::string EncodeJpeg(const ScreenImage& image, int quality);

// Encodes first, then replaces `path` atomically: a failed encoding leaves no file, and a link
// at `path` is replaced, never followed. Throws ECorvane.
void WriteJpegFile(const std::string& path, const ScreenImage& image, int quality);

}  // namespace platform

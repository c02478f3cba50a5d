/*
 * Turns an RGB image into JPEG bytes in memory with libjpeg, and writes them to a file on request.
 * EncodeJpeg checks the image, lets Encode do all the libjpeg work in plain C style, and turns its
 * failure into an exception. The split is needed because libjpeg leaves an error by longjmp, which
 * must not jump over C++ destructors.
 */
#include "platform/Jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include "platform/AtomicFile.h"
#include "platform/Error.h"

namespace platform {

namespace {

// `base` must stay the first member: libjpeg only knows the address of `base`, and OnError casts
// that address back to the whole ErrorManager.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg's error exit must not return; leave through longjmp (no C++ objects live in between).
void OnError(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    err->base.format_message(info, err->message);
    std::longjmp(err->jump, 1);
}

// Plain C-style body: returns false with `err.message` set on failure.
bool Encode(const ScreenImage& image, int quality, unsigned char** out, unsigned long* size, ErrorManager& err) {
    jpeg_compress_struct info;
    info.err = jpeg_std_error(&err.base);
    err.base.error_exit = OnError;
    // setjmp answers 0 when first passed; a longjmp from OnError comes back here with 1. It stands
    // before jpeg_create_compress because that call can already fail.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows lie packed, 3 bytes a pixel: at width 4, scanline 2 starts at byte 2 * 4 * 3 = 24.
        // The cast makes the product a size_t, so large images do not overflow an int.
        JSAMPROW row = const_cast<JSAMPROW>(&image.rgb[static_cast<std::size_t>(info.next_scanline) * image.width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::string EncodeJpeg(const ScreenImage& image, int quality) {
    if (image.width <= 0 || image.height <= 0) throw ECorvane("cannot encode an empty image");
    // Encode reads rows by width and height alone, so a shorter buffer would be read past its end.
    // A 2 by 2 image needs exactly 12 bytes.
    if (image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3)
        throw ECorvane("image size does not match its pixels");
    if (quality < 1 || quality > 100) throw ECorvane("JPEG quality must be 1 to 100");
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    ErrorManager err{};
    bool ok = Encode(image, quality, &buffer, &size, err);
    std::string bytes;
    // The final size is set by jpeg_finish_compress, so the buffer is copied only after success.
    if (ok) bytes.assign(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    if (!ok) throw ECorvane(std::string("JPEG encoding failed: ") + err.message);
    return bytes;
}

void WriteJpegFile(const std::string& path, const ScreenImage& image, int quality) {
    WriteFileAtomic(path, EncodeJpeg(image, quality));
}

}  // namespace platform

#pragma once
// Reads JPEG bytes back, to check what an encoder wrote: the size from the header, or the pixels.
#include <jpeglib.h>

#include <string>
#include <utility>
#include <vector>

struct JpegPixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // rows top to bottom, 3 bytes a pixel
};

// The decoder over the bytes, its header read.
class JpegReader {
public:
    explicit JpegReader(const std::string& bytes) {
        info_.err = jpeg_std_error(&err_);
        jpeg_create_decompress(&info_);
        jpeg_mem_src(&info_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        jpeg_read_header(&info_, TRUE);
    }
    ~JpegReader() { jpeg_destroy_decompress(&info_); }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;
    jpeg_decompress_struct& info() { return info_; }

private:
    jpeg_decompress_struct info_;
    jpeg_error_mgr err_;
};

inline std::pair<int, int> JpegSize(const std::string& bytes) {
    JpegReader reader(bytes);
    return {static_cast<int>(reader.info().image_width), static_cast<int>(reader.info().image_height)};
}

inline JpegPixels DecodeJpeg(const std::string& bytes) {
    JpegReader reader(bytes);
    jpeg_decompress_struct& info = reader.info();
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    JpegPixels p{static_cast<int>(info.output_width), static_cast<int>(info.output_height), {}};
    p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
    while (info.output_scanline < info.output_height) {
        unsigned char* row = p.rgb.data() + static_cast<std::size_t>(info.output_scanline) * p.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return p;
}

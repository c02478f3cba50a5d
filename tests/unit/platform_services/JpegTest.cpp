/*
 * Round-trips images through the JPEG writer: a generated pixel pattern goes into WriteJpegFile or
 * EncodeJpeg, and libjpeg's own decoder reads the size back from the bytes. The files go into a
 * temporary folder, where the tests also look at what happens to a link in the way and to a
 * refused write.
 */
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/Jpeg.h"
#include "unit/platform_services/TempDir.h"

using namespace platform;

namespace {

ScreenImage Gradient(int w, int h) {
    ScreenImage img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3)};
    // The cast wraps at 256, so byte 37 holds 259 - 256 = 3. Neighbouring pixels differ, which
    // gives the quality setting something to save on.
    for (std::size_t i = 0; i < img.rgb.size(); ++i) img.rgb[i] = static_cast<std::uint8_t>(i * 7);
    return img;
}

std::pair<int, int> JpegSize(const std::string& bytes) {
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    std::pair<int, int> size{static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
    jpeg_destroy_decompress(&info);
    return size;
}

}  // namespace

TEST(Jpeg, WritesAFileOfTheImageSizeAndReplacesLinksInsteadOfFollowingThem) {
    TempDir dir;
    std::ofstream(dir / "victim") << "keep";
    ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "shot.jpg").c_str()), 0);
    WriteJpegFile(dir / "shot.jpg", Gradient(37, 21), 80);
    auto bytes = ReadWholeFile(dir / "shot.jpg");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(JpegSize(*bytes), std::make_pair(37, 21));
    EXPECT_EQ(ReadWholeFile(dir / "victim"), "keep");
    char target[256];
    // readlink answers -1 for a path that is not a symbolic link.
    EXPECT_LT(::readlink((dir / "shot.jpg").c_str(), target, sizeof target), 0);  // now a plain file

    EXPECT_LT(EncodeJpeg(Gradient(64, 64), 10).size(), EncodeJpeg(Gradient(64, 64), 100).size());
}

TEST(Jpeg, BadInputIsRefusedAndLeavesNoFile) {
    TempDir dir;
    ScreenImage torn = Gradient(10, 10);
    // A 10 by 10 image needs 300 bytes; only 10 are left while width and height still claim the
    // full size.
    torn.rgb.resize(10);
    const std::pair<ScreenImage, int> bad[] = {{ScreenImage{}, 80}, {torn, 80}, {Gradient(4, 4), 0}, {Gradient(4, 4), 101}};
    for (const auto& [image, quality] : bad) EXPECT_THROW(WriteJpegFile(dir / "x.jpg", image, quality), ECorvane);
    // The bad cases share one path, so a single look after the loop covers them together.
    EXPECT_FALSE(ReadWholeFile(dir / "x.jpg"));
    EXPECT_THROW(WriteJpegFile(dir / "no/folder/x.jpg", Gradient(4, 4), 80), ECorvane);
}

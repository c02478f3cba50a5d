#include "integration/deskshell/ScreenCheck.h"

#include <cstdlib>
#include <fstream>

#include "platform/Jpeg.h"

namespace deskshelltest {

int CountNear(const platform::ScreenImage& img, unsigned rgb) {
    auto close = [](int a, int b) { return a - b < 8 && b - a < 8; };
    int n = 0;
    for (std::size_t i = 0; i + 2 < img.rgb.size(); i += 3)
        n += close(img.rgb[i], (rgb >> 16) & 0xFF) && close(img.rgb[i + 1], (rgb >> 8) & 0xFF) &&
             close(img.rgb[i + 2], rgb & 0xFF);
    return n;
}

void Keep(const platform::ScreenImage& shot, const std::string& name) {
    const char* dir = std::getenv("DESKSHELL_SHOTS");
    if (!dir) return;
    platform::WriteJpegFile(std::string(dir) + "/" + name + ".jpg", shot, 90);
    std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
}

}  // namespace deskshelltest

// velmora-hostile-images: writes the memory and time bombs the engine must refuse or bound, at the
// sizes that hurt, into a folder (never the repository), for bench/hostile-inputs to measure.
//
//   velmora-hostile-images DIR
//
// Each file is built from its parts by the tests' own builders (tests/support/HostileImages).
#include "support/HostileImages.h"
#include "support/ImageFixtures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace velmora::imageio::test;

namespace {

bool write(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    std::printf("%-44s %10zu bytes\n", path.filename().c_str(), bytes.size());
    return bool(out);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora-hostile-images DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    bool ok = true;
    ok &= write(dir / "png-16000-rgba16-flat.png", HostileImages::flatPNG(16000, 16000, 4, 16));
    const std::vector<std::uint8_t> tile =
        encodeHEIC(makeImage(512, 512, 3, 8, [](int, int, int c) { return 60 + 50 * c; }), 1, {});
    if (tile.empty())
        std::fprintf(stderr, "no HEVC encoder: no HEIC grid\n");
    else
        ok &= write(dir / "heic-16000-grid.heic", HostileImages::heifGrid(tile, 16000, 16000));
    ok &= write(
        dir / "tiff-16000-8x16bit-bogus-strip.tif", HostileImages::tiffClaiming(16000, 16000, 8, 16, 50));
    ok &= write(dir / "webp-16000-alpha-header-only.webp", HostileImages::webpClaiming(16000, 16000, true));
    ok &= write(dir / "jpeg-16000-no-data.jpg", HostileImages::jpegWithoutData(16000, 16000));
    ok &= write(dir / "jpeg-progressive-500-scans.jpg",
        HostileImages::progressiveJPEGWithRepeatedScans(16000, 16000, 499));
    ok &= write(dir / "png-65535x3906-rgb-flat.png", HostileImages::flatPNG(65535, 3906, 3, 8));
    return ok ? 0 : 1;
}

/*
 * Runs one encode in a fixed order: import the pixels, release the caller's, compress into a
 * memory writer, copy the result out.
 */
#include "platform/imageio/webp/WebPEncoder.h"

#include <webp/encode.h>

#include <limits>

namespace velmora::imageio::WebPEncoder {

std::optional<std::vector<std::uint8_t>> encode(const std::uint8_t *pixels, std::int64_t width,
    std::int64_t height, std::int64_t stride, bool withAlpha, double quality,
    const std::function<void()> &release)
{
    // Rejected input returns before release is called; past this check it runs exactly once, even
    // if importing or encoding fails.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide
        || stride > std::numeric_limits<int>::max())
        return std::nullopt;
    const auto released = [&] {
        if (release)
            release();
    };
    WebPConfig config;
    WebPPicture picture;
    // Quality 0.8 becomes 80; a value outside 0 to 1 fails libwebp's check of the configuration
    // and yields no file.
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, float(quality * 100.0))
        || !WebPPictureInit(&picture)) {
        released();
        return std::nullopt;
    }
    picture.use_argb = 0; // lossy: libwebp imports straight into YUV
    picture.width = int(width);
    picture.height = int(height);
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const bool imported = withAlpha ? WebPPictureImportRGBA(&picture, pixels, int(stride))
                                    : WebPPictureImportRGB(&picture, pixels, int(stride));
    released(); // libwebp holds its own copy now, and its encoder is yet to take its memory
    const bool encoded = imported && WebPEncode(&config, &picture);
    WebPPictureFree(&picture);
    std::optional<std::vector<std::uint8_t>> bytes;
    if (encoded && writer.size > 0)
        bytes.emplace(writer.mem, writer.mem + writer.size);
    // Must follow the copy into bytes, since it frees writer.mem.
    WebPMemoryWriterClear(&writer);
    return bytes;
}

} // namespace velmora::imageio::WebPEncoder

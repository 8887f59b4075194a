// The image source on arbitrary bytes: sniffing, counting, properties, full decode and thumbnail.
// Nothing may crash, hang, read outside the buffer or grow memory without bound; the service's own
// size limits keep every decode bounded.
#include "platform/imageio/ImageSource.h"

#include <cstddef>
#include <cstdint>

namespace {

// libFuzzer stops at 2 GB of memory. Images the service accepts can need more than that (256 MP of
// 16-bit RGBA is 2 GB); the fuzzer still reads their headers but decodes only images up to this size.
constexpr std::int64_t kMaxDecodedPixels = 16LL * 1000 * 1000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace velmora::imageio;
    const auto source = ImageSource::create({data, size});
    if (!source)
        return 0;
    (void)source->typeIdentifier();
    (void)source->count();
    const auto properties = source->properties(0);
    if (!properties || properties->pixelWidth * properties->pixelHeight > kMaxDecodedPixels)
        return 0;
    (void)source->createImage(0);
    (void)source->createThumbnail(0, 256, true);
    return 0;
}

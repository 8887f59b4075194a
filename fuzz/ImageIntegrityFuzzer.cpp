// Every completeness check on arbitrary bytes: none may read outside the buffer or hang.
#include "engine/ImageIntegrity.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const velmora::ImageIntegrity::Bytes bytes(data, size);
    for (velmora::ImageFormat format : velmora::ImageFormat::allCases())
        (void)velmora::ImageIntegrity::isComplete(bytes, format);
    return 0;
}

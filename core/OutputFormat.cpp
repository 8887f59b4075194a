/*
 * Keeps the stored name and label of each output choice in a table indexed by the enum value, and
 * works out which image format a choice means for a given source.
 */
#include "core/OutputFormat.h"

namespace velmora {

namespace {

struct OutputInfo
{
    std::string_view raw;
    std::string_view displayName;
};

constexpr std::array<OutputInfo, 4> kOutputs{{
    {"keepOriginal", "Keep Original"},
    {"webp", "Convert to WebP"},
    {"jpeg", "Convert to JPEG"},
    {"png", "Convert to PNG"},
}};

const OutputInfo &info(OutputFormat f) { return kOutputs[static_cast<std::size_t>(f)]; }

} // namespace

std::optional<OutputFormat> OutputFormat::fromRawValue(std::string_view raw)
{
    for (OutputFormat f : allCases()) {
        if (info(f).raw == raw)
            return f;
    }
    return std::nullopt;
}

std::string_view OutputFormat::rawValue() const { return info(*this).raw; }
std::string_view OutputFormat::displayName() const { return info(*this).displayName; }

ImageFormat OutputFormat::resolved(ImageFormat source) const
{
    // Without a default label, compilers can warn when a new enumerator is not handled.
    switch (m_value) {
    case keepOriginal:
        return source;
    case webp:
        return ImageFormat::webp;
    case jpeg:
        return ImageFormat::jpeg;
    case png:
        return ImageFormat::png;
    }
    // Reached only when m_value is none of the named enumerators; the source format then stays.
    return source;
}

} // namespace velmora

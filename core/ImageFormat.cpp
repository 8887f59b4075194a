/*
 * Describes each image format in one table and maps raw names, path extensions and type
 * identifiers back to a format. The accessors index the table by enum value, while the three
 * lookups scan it and give nullopt when nothing fits. Only the extension lookup ignores case.
 */
#include "core/ImageFormat.h"

#include "platform/fs/PathNames.h"

#include <string>

namespace velmora {

namespace {

struct FormatInfo
{
    std::string_view raw;
    std::string_view displayName;
    // Not interchangeable with raw: for JPEG this is "jpg" and raw is "jpeg".
    std::string_view fileExtension;
    std::array<std::string_view, 2> extensions;
    // How many entries of extensions are real; the rest is filler.
    std::size_t extensionCount;
    std::string_view typeIdentifier;
};

// The row order must match the enumerators of ImageFormat, because info() uses the value as the
// index.
constexpr std::array<FormatInfo, 5> kFormats{{
    {"png", "PNG", "png", {"png", ""}, 1, "public.png"},
    {"jpeg", "JPEG", "jpg", {"jpg", "jpeg"}, 2, "public.jpeg"},
    {"webp", "WebP", "webp", {"webp", ""}, 1, "org.webmproject.webp"},
    {"heic", "HEIC", "heic", {"heic", "heif"}, 2, "public.heic"},
    {"tiff", "TIFF", "tiff", {"tiff", "tif"}, 2, "public.tiff"},
}};

const FormatInfo &info(ImageFormat f) { return kFormats[static_cast<std::size_t>(f)]; }

} // namespace

std::optional<ImageFormat> ImageFormat::fromRawValue(std::string_view raw)
{
    for (ImageFormat f : allCases()) {
        if (info(f).raw == raw)
            return f;
    }
    return std::nullopt;
}

std::optional<ImageFormat> ImageFormat::fromPathExtension(std::string_view extension)
{
    // The table is in lower case, so "JPG" becomes "jpg" and finds JPEG.
    const std::string lower = fs::PathNames::asciiLower(extension);
    for (ImageFormat f : allCases()) {
        for (std::string_view e : f.allExtensions()) {
            if (e == lower)
                return f;
        }
    }
    return std::nullopt;
}

std::optional<ImageFormat> ImageFormat::fromTypeIdentifier(std::string_view identifier)
{
    // An extra identifier that has no row. It does not survive a round trip, since
    // typeIdentifier() answers "public.heic" for the result.
    if (identifier == "public.heif")
        return heic;
    for (ImageFormat f : allCases()) {
        if (info(f).typeIdentifier == identifier)
            return f;
    }
    return std::nullopt;
}

std::string_view ImageFormat::rawValue() const { return info(*this).raw; }
std::string_view ImageFormat::displayName() const { return info(*this).displayName; }
std::string_view ImageFormat::fileExtension() const { return info(*this).fileExtension; }
std::string_view ImageFormat::typeIdentifier() const { return info(*this).typeIdentifier; }

std::span<const std::string_view> ImageFormat::allExtensions() const
{
    const FormatInfo &i = info(*this);
    // Cut to the real entries; otherwise an empty extension would match a filler string in
    // fromPathExtension(). The span points into the static table, so it stays valid after the
    // ImageFormat is gone.
    return {i.extensions.data(), i.extensionCount};
}

} // namespace velmora

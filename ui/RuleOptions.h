#pragma once

#include "core/CompressionPreset.h"
#include "core/ImageFormat.h"
#include "core/MaxDimensions.h"
#include "core/OutputBehavior.h"
#include "core/OutputFormat.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora::ui {

// The cases of the rule's Qt-free enumerations as QML enumerations (RuleOptions.Preset.Balanced,
// or RuleOptions.Balanced: every case's name is unique), in the same order and with the same
// numbers as the core types, so a misspelt name is an error in QML instead of a value ignored.
namespace RuleOptions {
Q_NAMESPACE
QML_ELEMENT

enum class ImageFormat {
    PNG = velmora::ImageFormat::png,
    JPEG = velmora::ImageFormat::jpeg,
    WebP = velmora::ImageFormat::webp,
    HEIC = velmora::ImageFormat::heic,
    TIFF = velmora::ImageFormat::tiff,
};
Q_ENUM_NS(ImageFormat)

enum class Preset {
    Balanced = CompressionPreset::balanced,
    Aggressive = CompressionPreset::aggressive,
    HighQuality = CompressionPreset::highQuality,
};
Q_ENUM_NS(Preset)

// Named as the picker shows them ("Convert to WebP"), apart from the image formats themselves.
enum class OutputFormat {
    KeepOriginal = velmora::OutputFormat::keepOriginal,
    ConvertToWebP = velmora::OutputFormat::webp,
    ConvertToJPEG = velmora::OutputFormat::jpeg,
    ConvertToPNG = velmora::OutputFormat::png,
};
Q_ENUM_NS(OutputFormat)

enum class MaxDimensions {
    Original = velmora::MaxDimensions::original,
    HalfScale = velmora::MaxDimensions::halfScale,
    Width2560 = velmora::MaxDimensions::width2560,
    Width1920 = velmora::MaxDimensions::width1920,
    Width1280 = velmora::MaxDimensions::width1280,
};
Q_ENUM_NS(MaxDimensions)

enum class OutputBehavior {
    ReplaceOriginal = velmora::OutputBehavior::replaceOriginal,
    Subfolder = velmora::OutputBehavior::subfolder,
    Suffix = velmora::OutputBehavior::suffix,
};
Q_ENUM_NS(OutputBehavior)

// The core case of a QML value, or none for a number that names no case.
template<typename Core, typename Option>
std::optional<Core> toCore(Option option)
{
    for (const Core value : Core::allCases()) {
        if (int(typename Core::Value(value)) == int(option))
            return value;
    }
    return std::nullopt;
}

// The QML value of a core case.
template<typename Option, typename Core>
Option fromCore(Core value)
{
    return Option(int(typename Core::Value(value)));
}

} // namespace RuleOptions

} // namespace velmora::ui

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace velmora::imageio {

// Converts rows of 8-bit samples from the colour space an ICC profile describes to sRGB, for a
// writer that cannot carry the profile: RGB stays RGB, grey becomes grey on sRGB's tone curve.
// The rows are converted in place, so no copy of the image is needed.
class SRGBConverter
{
public:
    // None when the profile is no usable RGB (or, with gray, grey) profile.
    static std::optional<SRGBConverter> create(std::span<const std::uint8_t> profile, bool gray);

    // `pixels` samples of 1 (grey) or 3 (RGB) bytes each.
    void convert(std::uint8_t *row, std::size_t pixels) const;

private:
    struct State;
    explicit SRGBConverter(std::shared_ptr<const State> state)
        : m_state(std::move(state))
    { }

    std::shared_ptr<const State> m_state;
};

} // namespace velmora::imageio

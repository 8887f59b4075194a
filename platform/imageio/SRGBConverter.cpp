/*
 * Builds an lcms2 transform from an embedded ICC profile to sRGB, or to a grey profile with sRGB's
 * tone curve, and runs rows of 8-bit samples through it. create does all the checking, so a
 * converter that exists has a working transform. Copies of a converter share one immutable state.
 */
#include "platform/imageio/SRGBConverter.h"

#include <lcms2.h>

namespace velmora::imageio {

namespace {

void silentLog(cmsContext, cmsUInt32Number, const char *) { }

} // namespace

// An lcms2 context of its own (so its log is silenced without touching the global one) and the
// transform made in it.
struct SRGBConverter::State
{
    cmsContext context = nullptr;
    cmsHTRANSFORM transform = nullptr;

    // The transform was made in the context, so it has to go first. Early returns from create rely
    // on this destructor as well.
    ~State()
    {
        if (transform)
            cmsDeleteTransform(transform);
        if (context)
            cmsDeleteContext(context);
    }
};

std::optional<SRGBConverter> SRGBConverter::create(std::span<const std::uint8_t> profile, bool gray)
{
    // An ICC profile has a 128-byte header and a 4-byte tag count, so anything under 132 bytes
    // cannot be one. The upper bound keeps the size cast below from truncating.
    if (profile.size() < 132 || profile.size() > 0xffffffffu)
        return std::nullopt;
    auto state = std::make_shared<State>();
    state->context = cmsCreateContext(nullptr, nullptr);
    if (!state->context)
        return std::nullopt;
    cmsSetLogErrorHandlerTHR(state->context, silentLog);
    cmsHPROFILE source =
        cmsOpenProfileFromMemTHR(state->context, profile.data(), cmsUInt32Number(profile.size()));
    if (!source)
        return std::nullopt;
    cmsHPROFILE target = nullptr;
    if (gray) {
        // sRGB's tone curve: the IEC 61966-2-1 parametric curve (type 4).
        const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        cmsToneCurve *curve = cmsBuildParametricToneCurve(state->context, 4, srgb);
        if (curve)
            target = cmsCreateGrayProfileTHR(state->context, cmsD50_xyY(), curve);
        // The grey profile keeps its own copy of the curve.
        cmsFreeToneCurve(curve);
    } else {
        target = cmsCreate_sRGBProfileTHR(state->context);
    }
    const cmsColorSpaceSignature space = cmsGetColorSpace(source);
    // On a colour space mismatch, such as a CMYK profile, the transform stays null and create
    // returns none after closing both profiles.
    if (target && space == (gray ? cmsSigGrayData : cmsSigRgbData)) {
        const cmsUInt32Number format = gray ? TYPE_GRAY_8 : TYPE_RGB_8;
        // Without lcms2's one-pixel cache a transform holds no changing state, so threads can
        // share it.
        state->transform = cmsCreateTransformTHR(
            state->context, source, format, target, format, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    }
    // The finished transform no longer needs the profiles.
    cmsCloseProfile(source);
    if (target)
        cmsCloseProfile(target);
    if (!state->transform)
        return std::nullopt;
    return SRGBConverter(std::move(state));
}

void SRGBConverter::convert(std::uint8_t *row, std::size_t pixels) const
{
    // Input and output use the same pixel format, which is what allows the row to be its own
    // destination.
    cmsDoTransform(m_state->transform, row, row, cmsUInt32Number(pixels));
}

} // namespace velmora::imageio

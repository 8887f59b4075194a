#pragma once

#include "platform/imageio/Image.h"

// Turning a stored image upright by its EXIF/TIFF orientation.
namespace velmora::imageio::OrientationTransform {

// The image as displayed for `orientation`: 1 as stored, 2 mirrored left-right, 3 turned 180°,
// 4 mirrored top-bottom, 5 transposed, 6 turned 90° clockwise, 7 transversed, 8 turned 90°
// counter-clockwise. Values outside 1...8 count as 1. Works for any pixel layout and depth.
Image apply(Image image, int orientation);

} // namespace velmora::imageio::OrientationTransform

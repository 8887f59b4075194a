#pragma once

#include <QString>
#include <QUrl>

namespace velmora::AppConstants {

// The version of the CMake project ("0.1.0"); "1.0" when the build gave none.
QString version();
// The build number (the VELMORA_BUILD_NUMBER build setting); "1" when the build gave none.
QString build();
// The product's web address, the VELMORA_WEBSITE_URL build setting.
QUrl websiteURL();
// The update feed, the VELMORA_UPDATE_FEED_URL build setting.
QUrl updateFeedURL();

} // namespace velmora::AppConstants

#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

namespace velmora::ShortTime {

// A time of day as the user's locale writes it in short, hours and minutes only ("3:30 PM",
// "15:30"): the locale's short time format without its seconds, which some locales' short formats
// carry (the C locale's is "HH:mm:ss").
QString string(const QTime &time, const QLocale &locale = QLocale());

// The format itself: `format` (a QLocale/QTime time format) without seconds and milliseconds.
QString withoutSeconds(const QString &format);

} // namespace velmora::ShortTime

#pragma once

#include <QString>

namespace velmora::ByteFormat {

// A byte count for people, in the current default QLocale: 1 KB = 1000 bytes, units KB, MB and GB
// only; whole kilobytes, megabytes with one fraction digit, gigabytes with two, trailing zeros
// dropped ("300 KB", "1.2 MB", "1 MB", "2.25 GB"). Each figure is rounded to the nearest shown step,
// and a figure that rounds up to 1000 of its unit moves to the next unit (999,999 bytes is "1 MB").
// Zero is "0 KB"; any other amount below 1 KB is "1 KB", so a non-zero size never reads as zero.
// Negative amounts take the locale's minus sign in front of the same text.
QString string(qint64 bytes);

} // namespace velmora::ByteFormat

#pragma once

#include <QString>

namespace velmora::test::WindowTiming {

// Clicks (XTest) at (x, y) of the root window and answers the milliseconds until `window` is mapped
// and exposed; -1 when that does not happen within ten seconds.
double clickUntilMapped(quint32 window, int x, int y);

// The milliseconds from now until a viewable window named `name` exists; -1 after `timeoutMs`.
double untilViewable(const QString &name, int timeoutMs);

} // namespace velmora::test::WindowTiming

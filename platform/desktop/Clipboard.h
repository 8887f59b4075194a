#pragma once

class QMimeData;

namespace velmora::desktop::Clipboard {

// Replaces the clipboard's contents with one item carrying every representation in `item`. Takes
// ownership of `item` (it is deleted when there is no QGuiApplication). Main thread only.
void write(QMimeData *item);

} // namespace velmora::desktop::Clipboard

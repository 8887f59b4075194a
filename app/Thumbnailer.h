#pragma once

#include <QFuture>
#include <QImage>
#include <QString>

#include <optional>

namespace velmora::Thumbnailer {

// A small upright picture of the image file at `path` whose longest side is at most `maxPixelSize`
// pixels, for the activity list. The image service decodes it on a low-priority worker thread
// (shrinking on load where the codec can); the QImage has device pixel ratio 2, so it draws at half
// its pixel size, and carries the file's colour space when it has an ICC profile.
//
// Results are kept in a process-wide cache keyed by path (evicted by least recent use beyond a few
// megabytes); asking again, or asking while the same path is still being decoded, gives the same
// image without decoding again. The size of the first request for a path decides the cached image.
// A file that is missing or cannot be decoded gives none and is not cached, so the next call tries
// again.
//
// Call on the main thread and continue there, e.g. thumbnail(p, 96).then(this, ...): the future
// finishes on the main thread. Several callers may share one future; do not cancel it.
QFuture<std::optional<QImage>> thumbnail(const QString &path, int maxPixelSize);

// Empties the cache (for tests).
void clearCache();

} // namespace velmora::Thumbnailer

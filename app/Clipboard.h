#pragma once

#include <string>

namespace velmora::Clipboard {

// Puts a file on the clipboard as one item, replacing what was there: its URL as text/uri-list and
// as x-special/gnome-copied-files ("copy" + newline + URL, which file managers paste as a copy of
// the file), and, when the extension names one of the five image formats and the file can be read,
// its bytes under the format's MIME type (image/png, image/jpeg, image/webp, image/heic,
// image/tiff) for applications that paste images. `path` is the file's absolute path as the
// system's bytes (a name need not be UTF-8); it becomes a URL only for the clipboard. Nothing
// happens when nothing exists at the path or it is not absolute. Main thread; reads the file there.
void copyFile(const std::string &path);

} // namespace velmora::Clipboard

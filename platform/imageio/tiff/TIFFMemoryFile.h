#pragma once

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velmora::imageio {

// A TIFF file in memory and the client procedures through which libtiff reads and writes it
// (TIFFClientOpen), for the decoder and the encoder alike. A file being read borrows its bytes
// (never copied) and is mapped, so libtiff reads strips and tiles in place; a file being written
// grows as libtiff writes.
//
// The procedures behave as libtiff's own over a Unix file descriptor (tif_unix.c: read, write,
// lseek), which is what libtiff expects of a client:
// - offsets are unsigned 64-bit; a negative relative offset arrives as its two's complement, as
//   lseek's signed offset would carry it;
// - a seek to before the start fails, as lseek does (EINVAL);
// - a file being written may be positioned past its end: the next write extends it and the gap
//   reads as zeros, as lseek and write leave a hole;
// - a file being read cannot: no read could succeed there, so the seek fails at once instead of
//   the read after it;
// - a failed seek answers (toff_t)-1 and leaves the position where it was; a read at or past the
//   end answers 0 bytes; a file being read refuses writes (-1).
class TIFFMemoryFile
{
public:
    struct Closer
    {
        void operator()(TIFF *tif) const { TIFFClose(tif); }
    };
    using Handle = std::unique_ptr<TIFF, Closer>;

    // A file being read. `data` must outlive the file and every handle opened on it.
    explicit TIFFMemoryFile(std::span<const std::uint8_t> data);
    // An empty file being written.
    TIFFMemoryFile();
    TIFFMemoryFile(const TIFFMemoryFile &) = delete;
    TIFFMemoryFile &operator=(const TIFFMemoryFile &) = delete;

    // Opens a TIFF on this file with libtiff's errors and warnings silenced (its last error is kept:
    // lastError(); its warnings go to the warning listener): `mode` "r" for a file being read, "w"
    // and libtiff's mode letters for one being written. With a limit, no single allocation libtiff
    // makes may exceed it. Null when libtiff refuses the file.
    Handle open(const char *mode, std::optional<std::int64_t> maxSingleAllocation = std::nullopt);

    // Told every warning libtiff reports for a handle on this file: the module (a codec's name,
    // "JPEGLib" for libjpeg's own words through the JPEG codec) and the message. It is called from
    // inside libtiff and must not throw.
    using WarningListener = std::function<void(std::string_view module, std::string_view message)>;
    void setWarningListener(WarningListener listener) { m_warningListener = std::move(listener); }

    // The last error libtiff reported for a handle on this file ("module: message"); empty when
    // there was none.
    std::string_view lastError() const { return m_lastError; }

    // The bytes being read, or those written so far.
    std::span<const std::uint8_t> bytes() const;
    // What was written, moved out of the file.
    std::vector<std::uint8_t> takeWritten() { return std::move(m_written); }

    // The client procedures. They are what libtiff calls through open()'s handle; tests call them
    // directly.
    tmsize_t read(void *buffer, tmsize_t size);
    tmsize_t write(const void *buffer, tmsize_t size);
    toff_t seek(toff_t offset, int whence);
    toff_t size() const { return bytes().size(); }
    // The bytes in place, for a file being read; a file being written is never mapped (it moves
    // as it grows).
    bool map(void **base, toff_t *size) const;
    std::uint64_t position() const { return m_position; }
    // What libtiff's error and warning handlers for open()'s handles are told.
    void reportError(const char *module, const char *format, va_list arguments);
    void reportWarning(const char *module, const char *format, va_list arguments);

private:
    std::span<const std::uint8_t> m_data; // a file being read
    std::vector<std::uint8_t> m_written; // a file being written
    bool m_isWritable;
    std::uint64_t m_position = 0;
    char m_lastError[256] = {};
    WarningListener m_warningListener;
};

} // namespace velmora::imageio

/*
 * Lets libtiff work on a memory buffer as if it were an open file. open() hands libtiff the object
 * itself as client data, and the free procedures cast it back and forward to the members. Reads,
 * writes and seeks share one position, while bytes() picks the borrowed span or the growing vector
 * according to the mode fixed at construction. Errors and warnings come back by the same pointer,
 * so the object must stay in place and outlive its handles.
 */
#include "platform/imageio/tiff/TIFFMemoryFile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace velmora::imageio {

namespace {

constexpr toff_t kSeekFailed = toff_t(-1);

TIFFMemoryFile &fileOf(thandle_t handle)
{
    return *static_cast<TIFFMemoryFile *>(handle);
}

tmsize_t readProc(thandle_t handle, void *buffer, tmsize_t size)
{
    return fileOf(handle).read(buffer, size);
}

tmsize_t writeProc(thandle_t handle, void *buffer, tmsize_t size)
{
    return fileOf(handle).write(buffer, size);
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    return fileOf(handle).seek(offset, whence);
}

// Nothing to release: the buffer belongs to the TIFFMemoryFile, so written bytes can still be
// taken after TIFFClose.
int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return fileOf(handle).size();
}

// A 0 tells libtiff there is no mapping, and it falls back to the read and seek procedures.
int mapProc(thandle_t handle, void **base, toff_t *size)
{
    return fileOf(handle).map(base, size) ? 1 : 0;
}

void unmapProc(thandle_t, void *, toff_t) { }

int keepWarning(TIFF *, void *file, const char *module, const char *format, va_list arguments)
{
    static_cast<TIFFMemoryFile *>(file)->reportWarning(module, format, arguments);
    return 1; // handled: keeps libtiff's global handler from printing
}

int keepError(TIFF *, void *file, const char *module, const char *format, va_list arguments)
{
    static_cast<TIFFMemoryFile *>(file)->reportError(module, format, arguments);
    return 1; // handled: keeps libtiff's global handler from printing
}

struct OptionsFree
{
    void operator()(TIFFOpenOptions *options) const { TIFFOpenOptionsFree(options); }
};

} // namespace

TIFFMemoryFile::TIFFMemoryFile(std::span<const std::uint8_t> data)
    : m_data(data)
    , m_isWritable(false)
{ }

TIFFMemoryFile::TIFFMemoryFile()
    : m_isWritable(true)
{ }

// The options are needed only during the open call and are freed on return, whereas `this` is kept
// by the handle for its procedures and handlers.
TIFFMemoryFile::Handle TIFFMemoryFile::open(const char *mode, std::optional<std::int64_t> maxSingleAllocation)
{
    const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return nullptr;
    if (maxSingleAllocation)
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(*maxSingleAllocation));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), keepWarning, this);
    return Handle(TIFFClientOpenExt("memory", mode, this, readProc, writeProc, seekProc, closeProc, sizeProc,
        mapProc, unmapProc, options.get()));
}

void TIFFMemoryFile::reportError(const char *module, const char *format, va_list arguments)
{
    // snprintf returns the full length the prefix needs, even when cut. A prefix of 11 characters
    // leaves 245 of the 256 bytes for the message and its terminator; one that fills the buffer
    // leaves no room, so the message is skipped.
    const int prefix = std::snprintf(m_lastError, sizeof m_lastError, "%s: ", module ? module : "libtiff");
    if (prefix >= 0 && std::size_t(prefix) < sizeof m_lastError)
        std::vsnprintf(m_lastError + prefix, sizeof m_lastError - std::size_t(prefix), format, arguments);
}

void TIFFMemoryFile::reportWarning(const char *module, const char *format, va_list arguments)
{
    // Without a listener the warning is dropped before any formatting.
    if (!m_warningListener)
        return;
    // Longer messages are cut to 255 characters.
    char message[256];
    std::vsnprintf(message, sizeof message, format, arguments);
    m_warningListener(module ? module : "", message);
}

std::span<const std::uint8_t> TIFFMemoryFile::bytes() const
{
    return m_isWritable ? std::span<const std::uint8_t>(m_written) : m_data;
}

tmsize_t TIFFMemoryFile::read(void *buffer, tmsize_t size)
{
    const std::span<const std::uint8_t> data = bytes();
    // Checked before the subtraction below, which would wrap if the position lay past the end.
    if (size <= 0 || m_position >= data.size())
        return 0;
    // A short read at the end is normal: at position 90 of 100 bytes, a request for 20 copies 10.
    const std::size_t n = std::min<std::uint64_t>(std::uint64_t(size), data.size() - m_position);
    std::memcpy(buffer, data.data() + m_position, n);
    m_position += n;
    return tmsize_t(n);
}

tmsize_t TIFFMemoryFile::write(const void *buffer, tmsize_t size)
{
    if (!m_isWritable || size < 0)
        return -1;
    const std::uint64_t end = m_position + std::uint64_t(size);
    try {
        // Overwriting earlier bytes, as when libtiff goes back to patch an offset, leaves the size
        // alone. Growth at least doubles the capacity, so many small writes do not each copy the
        // whole file: with capacity 1000, an end of 1001 reserves 2000.
        if (end > m_written.size()) {
            if (end > m_written.capacity())
                m_written.reserve(std::max<std::uint64_t>(end, m_written.capacity() * 2));
            m_written.resize(end); // a gap left by a seek past the end reads as zeros
        }
    } catch (...) {
        // The position has not moved yet, so a failed allocation reaches libtiff as an ordinary
        // write error; an exception must not pass through its C code.
        return -1;
    }
    std::memcpy(m_written.data() + m_position, buffer, std::size_t(size));
    m_position = end;
    return size;
}

toff_t TIFFMemoryFile::seek(toff_t offset, int whence)
{
    std::int64_t base = 0;
    switch (whence) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = std::int64_t(m_position);
        break;
    case SEEK_END:
        base = std::int64_t(size());
        break;
    default:
        return kSeekFailed;
    }
    // As lseek reads its off_t: the two's complement of a negative relative offset is that offset.
    std::int64_t target = 0;
    // From position 100, an offset of 2^64 - 10 converts to -10 and gives 90, while -101 would
    // land before the start and fails. The builtin also catches sums beyond the signed 64-bit
    // range.
    if (__builtin_add_overflow(base, static_cast<std::int64_t>(offset), &target) || target < 0)
        return kSeekFailed;
    // Exactly the end is allowed; a read there returns 0 bytes.
    if (!m_isWritable && std::uint64_t(target) > size())
        return kSeekFailed;
    m_position = std::uint64_t(target);
    return m_position;
}

bool TIFFMemoryFile::map(void **base, toff_t *size) const
{
    // A write may reallocate the vector, which would leave libtiff with a dangling base pointer.
    if (m_isWritable)
        return false;
    *base = const_cast<std::uint8_t *>(m_data.data());
    *size = m_data.size();
    return true;
}

} // namespace velmora::imageio

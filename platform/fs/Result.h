#pragma once

#include <expected>
#include <system_error>

namespace velmora::fs {

// File-system calls answer with the value or the system's error (std::system_category, an errno),
// so a caller can show error.message() - the system's own text, e.g. "No space left on device".
template<class T>
using Result = std::expected<T, std::error_code>;

using Status = std::expected<void, std::error_code>;

} // namespace velmora::fs

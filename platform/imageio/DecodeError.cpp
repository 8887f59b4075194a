/*
 * Turns decode errors into log text and exceptions being handled into decode errors.
 */
#include "platform/imageio/DecodeError.h"

#include <exception>
#include <iterator>
#include <new>

namespace velmora::imageio {

namespace {

// In the order of the enumeration.
constexpr const char *kKindNames[] = {
    "truncated", "corrupt", "too large", "over the memory budget", "out of memory", "unsupported"};
// Checks the count only: swapping two kinds would still compile and mislabel them.
static_assert(std::size(kKindNames) == std::size_t(DecodeError::unsupported) + 1);

} // namespace

std::string DecodeError::describe() const
{
    std::string text = kKindNames[kind];
    if (!detail.empty())
        text += ": " + detail;
    return text;
}

DecodeError DecodeError::fromCurrentException()
{
    try {
        // Rethrows the current exception to sort it by type; with none being handled, this ends
        // the program through std::terminate.
        throw;
    } catch (const std::bad_alloc &) {
        return {outOfMemory, {}};
    } catch (const std::exception &e) {
        return {corrupt, e.what()};
    } catch (...) {
        return {corrupt, "an exception of an unknown type"};
    }
}

} // namespace velmora::imageio

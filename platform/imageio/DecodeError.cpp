#include "platform/imageio/DecodeError.h"

#include <exception>
#include <new>

namespace velmora::imageio {

namespace {

const char *nameOf(DecodeError::Kind kind)
{
    switch (kind) {
    case DecodeError::truncated:
        return "truncated";
    case DecodeError::corrupt:
        return "corrupt";
    case DecodeError::tooLarge:
        return "too large";
    case DecodeError::overBudget:
        return "over the memory budget";
    case DecodeError::outOfMemory:
        return "out of memory";
    case DecodeError::unsupported:
        return "unsupported";
    }
    return "unknown";
}

} // namespace

std::string DecodeError::describe() const
{
    std::string text = nameOf(kind);
    if (!detail.empty())
        text += ": " + detail;
    return text;
}

DecodeError DecodeError::fromCurrentException()
{
    try {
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

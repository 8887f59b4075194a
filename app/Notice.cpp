/*
 * Builds a notice of either kind, moving the text parameter into it.
 */
#include "app/Notice.h"

namespace velmora {

Notice Notice::info(QString text)
{
    return {.kind = Kind::info, .text = std::move(text)};
}

Notice Notice::warning(QString text)
{
    return {.kind = Kind::warning, .text = std::move(text)};
}

} // namespace velmora

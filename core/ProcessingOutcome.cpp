/*
 * Reads the input file's path from whichever case the variant holds, by reference and without
 * copying.
 */
#include "core/ProcessingOutcome.h"

namespace velmora {

const std::string &ProcessingOutcome::path() const
{
    if (const Compressed *c = compressed())
        return c->record.originalPath;
    if (const Skipped *s = skipped())
        return s->path;
    return std::get<Failed>(m_value).path;
}

} // namespace velmora

/*
 * Maps the error value to user-facing text; a value outside the enum yields a null QString.
 */
#include "core/RestoreError.h"

namespace velmora {

QString RestoreError::description() const
{
    switch (m_value) {
    case originalMissing:
        return QStringLiteral("The original is no longer in the Trash, so it can't be restored.");
    }
    return {};
}

} // namespace velmora

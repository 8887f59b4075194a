/*
 * Holds one of two kinds of reason for a failed restore and derives the message from whichever is
 * present.
 */
#include "pipeline/RestoreFailure.h"

namespace velmora {

// m_reason must be initialised before m_what, because description() reads it. The members'
// declaration order ensures this.
RestoreFailure::RestoreFailure(RestoreError error)
    : m_reason(error)
    , m_what(description().toUtf8())
{ }

RestoreFailure::RestoreFailure(std::error_code error)
    : m_reason(error)
    , m_what(description().toUtf8())
{ }

std::optional<RestoreError> RestoreFailure::restoreError() const
{
    if (const RestoreError *error = std::get_if<RestoreError>(&m_reason))
        return *error;
    return std::nullopt;
}

std::error_code RestoreFailure::fileSystemError() const
{
    if (const std::error_code *error = std::get_if<std::error_code>(&m_reason))
        return *error;
    return {};
}

QString RestoreFailure::description() const
{
    if (const RestoreError *error = std::get_if<RestoreError>(&m_reason))
        return error->description();
    return QString::fromStdString(std::get<std::error_code>(m_reason).message());
}

const char *RestoreFailure::what() const noexcept
{
    // The pointer refers to the stored bytes, so it is valid only while this exception object
    // lives.
    return m_what.constData();
}

} // namespace velmora

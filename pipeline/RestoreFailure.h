#pragma once

#include "core/RestoreError.h"

#include <QByteArray>
#include <QException>
#include <QString>

#include <optional>
#include <system_error>
#include <variant>

namespace velmora {

// Why undoing a result failed: the original is gone from the Trash (RestoreError), or the file
// system refused a step (its own error). FileProcessor::restore delivers it as the exception of
// its future, so callers can handle it in QFuture::onFailed; description() is the text to show.
class RestoreFailure : public QException
{
public:
    explicit RestoreFailure(RestoreError error);
    explicit RestoreFailure(std::error_code error);

    // The restore error, or none when the file system failed.
    std::optional<RestoreError> restoreError() const;
    // The file system's error, or an empty code for a restore error.
    std::error_code fileSystemError() const;

    // For the user: RestoreError's text, or the system's text for the error ("No space left on device").
    QString description() const;
    const char *what() const noexcept override;

    void raise() const override { throw *this; }
    RestoreFailure *clone() const override { return new RestoreFailure(*this); }

private:
    std::variant<RestoreError, std::error_code> m_reason;
    QByteArray m_what;
};

} // namespace velmora

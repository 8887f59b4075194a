#pragma once

#include "platform/fs/Result.h"

#include <QFuture>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <system_error>

namespace velmora {

// Keeps one store's file in step with its value in memory. save() hands the value as it is now to
// the store; a save that fails leaves the value in memory, failure() says why, and the value as it
// is then is saved again every retryInterval (and with every change) until a save succeeds - once
// the disk has room again or the folder can be written, the file catches up by itself.
//
// Main thread only.
class StoreKeeper : public QObject
{
    Q_OBJECT

public:
    // Saves the current value (JSONStore::saveLater).
    using Save = std::function<QFuture<fs::Status>()>;

    static constexpr std::chrono::seconds retryInterval {10};

    explicit StoreKeeper(Save save, QObject *parent = nullptr);

    // Saves the current value. The future finishes, on this object's thread, once the write has
    // ended and failure() tells how it went.
    QFuture<void> save();
    // Why the last save that ended failed; none when it succeeded (or nothing was saved yet).
    const std::optional<std::error_code> &failure() const { return m_failure; }
    // Waits longer between retries, for tests.
    void setRetryInterval(std::chrono::milliseconds interval) { m_retry.setInterval(interval); }

signals:
    void failureChanged();

private:
    void saved(const fs::Status &status);

    const Save m_save;
    QTimer m_retry;
    std::optional<std::error_code> m_failure;
};

} // namespace velmora

#include "app/StoreKeeper.h"

namespace velmora {

StoreKeeper::StoreKeeper(Save save, QObject *parent)
    : QObject(parent)
    , m_save(std::move(save))
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(retryInterval);
    connect(&m_retry, &QTimer::timeout, this, [this] { (void)this->save(); });
}

QFuture<void> StoreKeeper::save()
{
    m_retry.stop(); // this save carries the newest value; it retries itself if it fails
    return m_save().then(this, [this](const fs::Status &written) { saved(written); });
}

void StoreKeeper::saved(const fs::Status &status)
{
    std::optional<std::error_code> failure;
    if (!status)
        failure = status.error();
    // Another save may be queued behind this one; the retry is for when none comes.
    if (!failure)
        m_retry.stop();
    else if (!m_retry.isActive())
        m_retry.start();
    if (failure == m_failure)
        return;
    m_failure = failure;
    emit failureChanged();
}

} // namespace velmora

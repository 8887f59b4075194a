#include "platform/desktop/NamedSound.h"

#include "platform/desktop/ApplicationID.h"

#include <QThreadPool>

#include <algorithm>
#include <cmath>

#ifdef VELMORA_HAVE_CANBERRA
#include <canberra.h>
#endif

namespace velmora::desktop::NamedSound {

namespace {

#ifdef VELMORA_HAVE_CANBERRA
// One thread that never expires owns the libcanberra context: opening it may wait for a sound
// server, and playing talks to it.
QThreadPool *soundThread()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        p->setObjectName(QStringLiteral("app.velmora.sound"));
        return p;
    }();
    return pool;
}

// The process's context, opened on first use on the sound thread. A failed open is retried with the
// next sound, since a sound server may have started meanwhile. Kept for the life of the process.
ca_context *context()
{
    static ca_context *opened = nullptr;
    if (opened)
        return opened;
    ca_context *c = nullptr;
    if (ca_context_create(&c) != CA_SUCCESS)
        return nullptr;
    const QByteArray id = ApplicationID::value().toUtf8();
    ca_context_change_props(c, CA_PROP_APPLICATION_NAME, "Velmora", CA_PROP_APPLICATION_ID, id.constData(),
        CA_PROP_APPLICATION_ICON_NAME, id.constData(), nullptr);
    if (ca_context_open(c) != CA_SUCCESS) {
        ca_context_destroy(c);
        return nullptr;
    }
    opened = c;
    return opened;
}
#endif

} // namespace

QByteArray decibels(double volume)
{
    const double db = volume >= 1.0 ? 0.0 : 20.0 * std::log10(volume);
    return QByteArray::number(db, 'f', 2);
}

void play(const QByteArray &eventID, double volume)
{
    if (!(volume > 0.0) || eventID.isEmpty())
        return;
#ifdef VELMORA_HAVE_CANBERRA
    const QByteArray db = decibels(volume);
    soundThread()->start([eventID, db] {
        ca_context *c = context();
        if (!c)
            return;
        // Asynchronous: libcanberra returns once the request is queued. A theme without the event
        // answers CA_ERROR_NOTFOUND, which is simply no sound.
        ca_context_play(c, 0, CA_PROP_EVENT_ID, eventID.constData(), CA_PROP_CANBERRA_VOLUME, db.constData(),
            CA_PROP_MEDIA_ROLE, "event", nullptr);
    });
#endif
}

} // namespace velmora::desktop::NamedSound

#pragma once

#include <QObject>
#include <QString>

namespace velmora {

// One Velmora per user session. The first instance owns the well-known name app.velmora.Velmora on
// the session bus and serves Activate() on /app/velmora/Velmora; a later start finds the name
// taken, calls Activate() on the owner (which reopens: the settings window) and ends. The bus
// releases the name when its owner exits or crashes, so nothing stale can block a new start.
class SingleInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.velmora.Velmora")

public:
    static inline const QString serviceName = QStringLiteral("app.velmora.Velmora");
    static inline const QString objectPath = QStringLiteral("/app/velmora/Velmora");

    enum class Claim {
        primary,    // this process is the instance; activationRequested() reports reopens
        activated,  // another instance runs and was asked to reopen: this process ends
        unanswered, // another instance holds the name but did not answer
        noBus,      // no session bus: this process runs, unguarded
    };

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the name, or asks its owner to reopen. Blocks for at most a few seconds.
    Claim claim();

public slots:
    // Called over the bus by a later start.
    Q_SCRIPTABLE void Activate();

signals:
    void activationRequested();

private:
    bool m_registered = false;
};

} // namespace velmora

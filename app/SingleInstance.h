#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace velmora {

// One Velmora per user session. The first instance owns the well-known name app.velmora.Velmora on
// the session bus and serves /app/velmora/Velmora with Activate() of its own interface and
// org.freedesktop.Application (ApplicationAdaptor). A later start finds the name taken, hands its
// files to the owner (Open) or asks it to reopen (Activate: the settings window), with the
// activation token its launcher gave it, and ends. The bus releases the name when its owner exits
// or crashes, so nothing stale can block a new start.
class SingleInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.velmora.Velmora")

public:
    static inline const QString serviceName = QStringLiteral("app.velmora.Velmora");
    static inline const QString objectPath = QStringLiteral("/app/velmora/Velmora");

    enum class Claim {
        primary,    // this process is the instance; activationRequested() and openRequested() report the later starts
        activated,  // another instance runs and took this start's request: this process ends
        unanswered, // another instance holds the name but did not answer
        noBus,      // no session bus: this process runs, unguarded
    };

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the name, or hands this start to its owner: `files` (file URLs, in their order) to be
    // opened, or with none a reopen. Blocks for at most a few seconds.
    Claim claim(const QList<QUrl> &files = {});

public slots:
    // Called over the bus by a later start (of a version that knew only this).
    Q_SCRIPTABLE void Activate();

signals:
    void activationRequested(const QString &activationToken);
    void openRequested(const QList<QUrl> &files, const QString &activationToken);

private:
    bool m_registered = false;
};

} // namespace velmora

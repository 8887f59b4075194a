#pragma once

#include <QObject>

class QSocketNotifier;

namespace velmora {

// SIGTERM (the session logging out) and SIGINT (Ctrl+C in a terminal) as a Qt signal on the main
// thread, so that they end the application the way "Quit Velmora" does. The handler only writes
// the signal's number into a pipe the event loop watches. One instance at a time.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signal);

private:
    void readSignals();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace velmora

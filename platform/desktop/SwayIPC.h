#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

namespace velmora::desktop::SwayIPC {

// sway's IPC socket ($SWAYSOCK): the compositor's answers about its outputs and workspaces, and the
// commands a client may send it. Every call is one short, blocking exchange on a fresh connection.

enum class Message : quint32 {
    runCommand = 0,
    getWorkspaces = 1,
    getOutputs = 3,
};

// Whether the application runs under sway (its socket is named).
bool isAvailable();

// Sends one message and answers sway's reply; none when sway cannot be reached or does not answer
// within a second.
std::optional<QJsonDocument> request(Message type, const QByteArray &payload = {});

// An output and the part of it that windows may cover: its visible workspace's area, which leaves
// out the bars (swaybar, waybar) and their exclusive zones.
struct OutputArea
{
    QString name;
    QRect output;
    QRect usable;
};
// The output that holds `point` (the focused one when none does); none without sway.
std::optional<OutputArea> outputArea(QPoint point);

// Moves this process's floating window titled exactly `title` to `position` in layout coordinates;
// false when sway did not do it.
bool moveWindow(const QString &title, QPoint position);

} // namespace velmora::desktop::SwayIPC

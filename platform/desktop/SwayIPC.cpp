/*
 * Talks to the sway compositor over its local socket, with blocking waits on the calling thread.
 * request() frames a message, sends it and parses the JSON reply; outputArea() and moveWindow()
 * are built on it and interpret what comes back. A failed exchange ends in an empty result or
 * false, so callers can fall back but are not told the cause.
 */
#include "platform/desktop/SwayIPC.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QtEndian>

#include <cstring>

namespace velmora::desktop::SwayIPC {

namespace {

constexpr char kMagic[] = "i3-ipc";
constexpr qsizetype kMagicSize = sizeof(kMagic) - 1;
// The magic is followed by two 32-bit numbers, length and type: 6 + 8 = 14 bytes.
constexpr qsizetype kHeaderSize = kMagicSize + 8;
constexpr int kTimeoutMs = 1000;

// Missing or non-numeric members read as 0.
QRect rectOf(const QJsonValue &value)
{
    const QJsonObject rect = value.toObject();
    return QRect(rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(),
        rect.value(QLatin1String("width")).toInt(), rect.value(QLatin1String("height")).toInt());
}

bool readExactly(QLocalSocket &socket, QByteArray &into, qsizetype size)
{
    while (into.size() < size) {
        // Data already buffered must be taken first, as waitForReadyRead waits for new data. The
        // time limit counts for each wait, not for the whole read.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kTimeoutMs))
            return false;
        // Never takes more than `size`, so the body stays in the socket while the header is read.
        into += socket.read(size - into.size());
    }
    return true;
}

} // namespace

bool isAvailable()
{
    return !qEnvironmentVariableIsEmpty("SWAYSOCK");
}

std::optional<QJsonDocument> request(Message type, const QByteArray &payload)
{
    if (!isAvailable())
        return std::nullopt;
    QLocalSocket socket;
    socket.connectToServer(qEnvironmentVariable("SWAYSOCK"));
    if (!socket.waitForConnected(kTimeoutMs))
        return std::nullopt;
    // The header's two numbers are in the machine's byte order.
    QByteArray message(kMagic, kMagicSize);
    const quint32 numbers[2] = {quint32(payload.size()), quint32(type)};
    message.append(reinterpret_cast<const char *>(numbers), sizeof(numbers));
    message.append(payload);
    socket.write(message);
    if (!socket.waitForBytesWritten(kTimeoutMs))
        return std::nullopt;
    QByteArray header;
    if (!readExactly(socket, header, kHeaderSize) || !header.startsWith(QByteArray(kMagic, kMagicSize)))
        return std::nullopt;
    quint32 length = 0;
    // Copied because the number starts at offset 6, which is not aligned for a quint32.
    std::memcpy(&length, header.constData() + kMagicSize, sizeof(length));
    QByteArray body;
    if (!readExactly(socket, body, qsizetype(length)))
        return std::nullopt;
    QJsonParseError error {};
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

std::optional<OutputArea> outputArea(QPoint point)
{
    const auto outputs = request(Message::getOutputs);
    const auto workspaces = request(Message::getWorkspaces);
    if (!outputs || !workspaces)
        return std::nullopt;
    std::optional<OutputArea> chosen;
    for (const QJsonValue &value : outputs->array()) {
        const QJsonObject output = value.toObject();
        if (!output.value(QLatin1String("active")).toBool())
            continue;
        OutputArea area {output.value(QLatin1String("name")).toString(), rectOf(output.value(QLatin1String("rect"))), {}};
        // A focused output is held as the fallback and replaced if a later one contains the point.
        if (area.output.contains(point) || (!chosen && output.value(QLatin1String("focused")).toBool()))
            chosen = area;
        if (area.output.contains(point))
            break;
    }
    if (!chosen)
        return std::nullopt;
    // Stays the whole output if no visible workspace is found for it.
    chosen->usable = chosen->output;
    for (const QJsonValue &value : workspaces->array()) {
        const QJsonObject workspace = value.toObject();
        if (workspace.value(QLatin1String("output")).toString() == chosen->name
            && workspace.value(QLatin1String("visible")).toBool()) {
            chosen->usable = rectOf(workspace.value(QLatin1String("rect"))) & chosen->output;
        }
    }
    return chosen;
}

bool moveWindow(const QString &title, QPoint position)
{
    // The escaped title between ^ and $ has to match literally and in full, so "Main" does not
    // match "Main 2". Floating is enabled first because the absolute move is meant for floating
    // windows.
    const QString command = QStringLiteral("[pid=%1 title=\"^%2$\"] floating enable, move absolute position %3 %4")
                                .arg(QCoreApplication::applicationPid())
                                .arg(QRegularExpression::escape(title).replace(u'"', QStringLiteral("\\\"")))
                                .arg(position.x())
                                .arg(position.y());
    const auto reply = request(Message::runCommand, command.toUtf8());
    if (!reply)
        return false;
    const QJsonArray results = reply->array();
    // There is one result per command; the empty check is needed because all_of is true for an
    // empty array.
    return !results.isEmpty()
        && std::all_of(results.begin(), results.end(),
            [](const QJsonValue &result) { return result.toObject().value(QLatin1String("success")).toBool(); });
}

} // namespace velmora::desktop::SwayIPC

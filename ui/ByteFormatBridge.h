#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora::ui {

// The byte-count formatter for the views, as the QML singleton ByteFormat: ByteFormat.string(n)
// gives "300 KB", "1.2 MB", ... in the current locale.
class ByteFormatBridge : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ByteFormat)
    QML_SINGLETON

public:
    explicit ByteFormatBridge(QObject *parent = nullptr);

    Q_INVOKABLE QString string(qint64 bytes) const;
};

} // namespace velmora::ui

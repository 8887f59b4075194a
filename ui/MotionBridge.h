#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmora::ui {

// The desktop's wish for less motion (ReducedMotion) for the views, as the QML singleton Motion.
// Views that animate read Motion.reduced through a property of their own, which tests set.
class MotionBridge : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Motion)
    QML_SINGLETON
    Q_PROPERTY(bool reduced READ reduced NOTIFY reducedChanged FINAL)

public:
    explicit MotionBridge(QObject *parent = nullptr);

    bool reduced() const;

signals:
    void reducedChanged();
};

} // namespace velmora::ui

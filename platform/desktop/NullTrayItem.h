#pragma once

#include "platform/desktop/TrayItem.h"

namespace velmora::desktop {

// The tray item of a desktop without a system tray: it shows nothing, is never clicked and tells
// nothing of where it is, so its owner needs no case of its own for a missing tray.
class NullTrayItem : public TrayItem
{
    Q_OBJECT

public:
    using TrayItem::TrayItem;

    void setIcon(const QIcon &, const QString &) override { }
    void setToolTip(const QString &) override { }
    void setAccessibleDescription(const QString &) override { }
    void setMenu(QMenu *) override { }
    void show() override { }
    QRect geometry() const override { return {}; }
    bool acceptsDrops() const override { return false; }
    QColor panelTextColor() const override;
};

} // namespace velmora::desktop

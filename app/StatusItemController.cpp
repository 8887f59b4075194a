/*
 * Keeps a tray icon in step with the application state and turns the tray's signals into opening
 * or closing the popover and handing over dropped files. State, update and panel colour changes
 * meet in scheduleRefresh(), which queues one refreshIcon(); that works out what the tray
 * displays, draws it through renderIcon() and hands it to the current tray item. Clicks and drags
 * lead to showPopover(), which takes its place from the tray's geometry or the last click's
 * anchor.
 */
#include "app/StatusItemController.h"

#include "app/AppState.h"
#include "app/UpdateController.h"
#include "platform/desktop/ApplicationID.h"
#include "platform/desktop/PopoverWindow.h"
#include "platform/desktop/Symbols.h"
#include "platform/desktop/TrayItem.h"
#include "platform/desktop/TrayActivation.h"

#include <QMetaObject>
#include <QPainter>
#include <QPixmap>

namespace velmora {

namespace {

const QString kWatchingSymbol = QStringLiteral("rectangle.compress.vertical");
const QString kPausedSymbol = QStringLiteral("pause.rectangle");

} // namespace

QString StatusItemController::symbolicIconName()
{
    return desktop::ApplicationID::value() + QStringLiteral("-symbolic");
}

StatusItemController::StatusItemController(AppState &state, UpdateController &updates,
    desktop::TrayItem &tray, desktop::PopoverWindow &popover, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_updates(updates)
    , m_popover(popover)
{
    // The tray comes first because setTray() also draws the first icon; the state and update
    // references it reads are set by then.
    setTray(tray);
    observeState();
}

void StatusItemController::setTray(desktop::TrayItem &tray)
{
    // Null on the first call, and also when the previous item has been destroyed, since a QPointer
    // clears itself.
    if (m_tray)
        m_tray->disconnect(this);
    m_tray = &tray;
    // The anchor was a place on the old tray, so it must not position the popover for the new one.
    m_lastAnchor = {};
    connect(&tray, &desktop::TrayItem::activated, this, &StatusItemController::togglePopover);
    connect(&tray, &desktop::TrayItem::filesEntered, this, &StatusItemController::filesEntered);
    connect(&tray, &desktop::TrayItem::filesDropped, this, &StatusItemController::filesDropped);
    connect(&tray, &desktop::TrayItem::panelTextColorChanged, this, &StatusItemController::scheduleRefresh);
    // Drawn at once, not queued: the new item needs its icon now, in its own panel's colour.
    refreshIcon();
}

void StatusItemController::togglePopover(const desktop::TrayActivation &activation)
{
    // Stored before the popover is checked, so a click that closes it updates the anchor too.
    if (activation.anchor.isValid())
        m_lastAnchor = activation.anchor;
    if (m_popover.isShown()) {
        m_popover.dismiss();
        return;
    }
    // The click that made the popover lose activation (and hide) closes it; it must not reopen it.
    if (m_popover.wasJustDismissed())
        return;
    showPopover(true, activation.activationToken);
}

void StatusItemController::showPopover(bool activate, const QString &activationToken)
{
    if (m_popover.isShown())
        return;
    const QRect geometry = m_tray->geometry();
    m_popover.present(geometry.isValid() ? geometry : m_lastAnchor, activate, activationToken);
}

void StatusItemController::filesEntered(const QList<QUrl> &)
{
    if (!m_popover.isShown())
        showPopover(false);
}

void StatusItemController::filesDropped(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return;
    m_state.compressDropped(urls);
    if (!m_popover.isShown())
        showPopover(false);
}

QList<QUrl> StatusItemController::fileURLs(const QMimeData *data)
{
    return desktop::TrayItem::fileURLs(data);
}

// --- the icon ---

void StatusItemController::observeState()
{
    connect(&m_state, &AppState::configChanged, this, &StatusItemController::scheduleRefresh);
    connect(&m_updates, &UpdateController::pendingVersionChanged, this, &StatusItemController::scheduleRefresh);
}

void StatusItemController::scheduleRefresh()
{
    if (m_isRefreshScheduled)
        return;
    m_isRefreshScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the refresh, so a change that arrives while it runs can schedule
            // another one. With this object as the context, Qt drops the queued call if the
            // controller is destroyed first.
            m_isRefreshScheduled = false;
            refreshIcon();
        },
        Qt::QueuedConnection);
}

QColor StatusItemController::iconColor() const
{
    return m_tray->panelTextColor();
}

void StatusItemController::refreshIcon()
{
    ++m_refreshCount;
    const bool paused = m_state.config().isPaused;
    m_symbolName = paused ? kPausedSymbol : kWatchingSymbol;
    m_isDimmed = paused;
    m_hasDot = m_updates.hasPendingVersion();
    const QString description = paused ? tr("Velmora, paused") : tr("Velmora");
    // The parts add up: paused with an update waiting reads "Velmora, paused, update available"
    // when untranslated.
    m_accessibleDescription = m_hasDot ? description + tr(", update available") : description;
    m_toolTip = m_hasDot ? tr("Velmora: an update is available") : QString();
    m_icon = renderIcon(m_symbolName, m_isDimmed, m_hasDot, iconColor());
    // The theme's icon has no paused or update state: only the plain state may use it.
    m_iconName = paused || m_hasDot ? QString() : symbolicIconName();
    m_tray->setIcon(m_icon, m_iconName);
    m_tray->setToolTip(m_toolTip);
    m_tray->setAccessibleDescription(m_accessibleDescription);
}

QImage StatusItemController::withDot(const QImage &symbol, const QColor &color)
{
    const qreal ratio = symbol.devicePixelRatio();
    // For an 18 x 18 symbol the canvas is 22 x 20, which at ratio 2 means 44 x 40 pixels; the dot
    // then spans 16 to 22 across and 0 to 6 down.
    const QSizeF size = symbol.deviceIndependentSize() + QSizeF(4, 2);
    QImage canvas(QSize(qRound(size.width() * ratio), qRound(size.height() * ratio)),
        QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    // The symbol sits at the bottom left; the extra room is at the top and on the right.
    painter.drawImage(QPointF(0, 2), symbol);
    const QRectF dot(size.width() - 6, 0, 6, 6);
    painter.setPen(Qt::NoPen);
    // Clear mode erases to transparent whatever the brush's colour, so the panel shows through the
    // ring. A brush is still needed, because without pen and brush the ellipse would paint
    // nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setBrush(Qt::black);
    painter.drawEllipse(dot.adjusted(-1.5, -1.5, 1.5, 1.5));
    // Back to normal painting; in Clear mode the dot itself would be erased.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(color);
    painter.drawEllipse(dot);
    painter.end();
    return canvas;
}

QIcon StatusItemController::renderIcon(const QString &symbolName, bool dimmed, bool dot, const QColor &color)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        for (const int side : desktop::TrayItem::iconSizes()) {
            // The symbol leaves the room the dot needs, so it does not jump when the dot comes.
            QImage image = desktop::Symbols::image(symbolName, QSizeF(side - 4, side - 4), color, ratio);
            if (dot)
                image = withDot(image, color);
            QImage canvas(QSize(qRound(side * ratio), qRound(side * ratio)), QImage::Format_ARGB32_Premultiplied);
            // With the ratio set, the painter works in device-independent units: side 22 at ratio
            // 2 has 44 x 44 pixels but is drawn on as 22 x 22.
            canvas.setDevicePixelRatio(ratio);
            canvas.fill(Qt::transparent);
            QPainter painter(&canvas);
            // The opacity applies to the finished image, so symbol and dot fade together.
            painter.setOpacity(dimmed ? dimmedOpacity : 1.0);
            const QSizeF drawn = image.deviceIndependentSize();
            // Centres the image: one of 22 x 20 on side 22 lands at (0, 1).
            painter.drawImage(QPointF((side - drawn.width()) / 2, (side - drawn.height()) / 2), image);
            painter.end();
            icon.addPixmap(QPixmap::fromImage(canvas));
        }
    }
    return icon;
}

} // namespace velmora

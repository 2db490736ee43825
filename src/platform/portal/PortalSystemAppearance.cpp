#include "platform/portal/PortalSystemAppearance.h"

#include "platform/core/Log.h"
#include "platform/portal/DesktopPortal.h"
#include "platform/portal/DesktopPortalWatcher.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QTimer>

namespace quillet {

namespace {

using DesktopPortal::kPath;
using DesktopPortal::kService;
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

QDBusMessage readCall()
{
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    return read;
}

// Portals before version 2 of the interface answer Read with the value wrapped twice.
QVariant unwrap(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

} // namespace

PortalSystemAppearance::PortalSystemAppearance(QDBusConnection bus, std::function<bool()> readPaletteIsDark,
                                               QObject *parent)
    : SystemAppearance(parent)
    , m_bus(std::move(bus))
    , m_readPaletteIsDark(std::move(readPaletteIsDark))
    , m_paletteIsDark(m_readPaletteIsDark())
{
    // Qt tells every window when the desktop's theme changes; the application sees it first.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    if (!m_bus.isConnected())
        return;
    DesktopPortal::registerSignalTypes();
    if (!m_bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                       SLOT(onSettingChanged(QString, QString, QDBusVariant))))
        qCWarning(lcDiagnostics, "[Appearance] The settings portal's changes cannot be followed: %s",
                  qUtf8Printable(m_bus.lastError().message()));
    // A portal that comes up later (at login, often after Quillet), or starts again, is read
    // when it does. The first window should open in the desktop's colours, so a portal that is
    // there is waited for, briefly; one that is not there yet never holds up the start. (A
    // peer-to-peer connection has no bus to ask: its peer is the portal.)
    if (auto *portal = new DesktopPortalWatcher(m_bus, this); portal->canFollow()) {
        connect(portal, &DesktopPortalWatcher::appeared, this, &PortalSystemAppearance::readLater);
        if (!portal->hasOwner()) {
            qCInfo(lcDiagnostics, "[Appearance] No settings portal yet; following the palette until one appears");
            // A bus that can start the portal starts it on this call.
            readLater();
            return;
        }
    }
    const QDBusMessage reply = m_bus.call(readCall(), QDBus::Block, kReadTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        m_portalPrefersDark = prefersDarkFromColorScheme(unwrap(reply.arguments().constFirst()));
        return;
    }
    qCInfo(lcDiagnostics, "[Appearance] No settings portal (%s); following the palette until it answers",
           qUtf8Printable(reply.errorName()));
    readLater();
}

void PortalSystemAppearance::readLater()
{
    auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(readCall()), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending] {
        pending->deleteLater();
        const QDBusMessage reply = pending->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        qCInfo(lcDiagnostics, "[Appearance] The settings portal answered; following its colour scheme");
        takeColorScheme(reply.arguments().constFirst());
    });
}

void PortalSystemAppearance::takeColorScheme(const QVariant &value)
{
    const std::optional<bool> prefersDark = prefersDarkFromColorScheme(value);
    if (prefersDark == m_portalPrefersDark)
        return;
    m_portalPrefersDark = prefersDark;
    Q_EMIT changed();
}

bool PortalSystemAppearance::prefersDark() const
{
    return m_portalPrefersDark.value_or(m_paletteIsDark);
}

std::optional<bool> PortalSystemAppearance::prefersDarkFromColorScheme(const QVariant &value)
{
    const QVariant scheme = unwrap(value);
    if (scheme.typeId() != QMetaType::UInt && scheme.typeId() != QMetaType::Int)
        return std::nullopt;
    if (scheme.toUInt() == 1)
        return true;
    if (scheme.toUInt() == 2)
        return false;
    return std::nullopt;
}

bool PortalSystemAppearance::paletteIsDark()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const auto isDark = [](const QPalette &palette) {
        return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
    };
    if (!QCoreApplication::testAttribute(Qt::AA_SetPalette))
        return isDark(QGuiApplication::palette());
    // The application's palette is the editor theme's. A palette that sets no colour is the
    // desktop's once Qt has filled it in: it is set for as long as it takes to read it.
    const QPalette own = QGuiApplication::palette();
    QGuiApplication::setPalette(QPalette());
    const bool dark = isDark(QGuiApplication::palette());
    QGuiApplication::setPalette(own);
    return dark;
}

bool PortalSystemAppearance::eventFilter(QObject *watched, QEvent *event)
{
    // Each window is told; the palette is read once, after all of them.
    if (event->type() == QEvent::ThemeChange && !m_paletteReadPending) {
        m_paletteReadPending = true;
        QTimer::singleShot(0, this, &PortalSystemAppearance::readPaletteAgain);
    }
    return SystemAppearance::eventFilter(watched, event);
}

void PortalSystemAppearance::readPaletteAgain()
{
    m_paletteReadPending = false;
    const bool dark = m_readPaletteIsDark();
    if (dark == m_paletteIsDark)
        return;
    m_paletteIsDark = dark;
    // The portal's stated preference comes first.
    if (!m_portalPrefersDark)
        Q_EMIT changed();
}

void PortalSystemAppearance::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != kGroup || key != kKey)
        return;
    takeColorScheme(value.variant());
}

} // namespace quillet

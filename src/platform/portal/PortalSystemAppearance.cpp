#include "platform/portal/PortalSystemAppearance.h"

#include "platform/core/Log.h"
#include "platform/portal/DesktopPortal.h"

#include <QDBusMessage>
#include <QGuiApplication>
#include <QPalette>

namespace quillet {

namespace {

using DesktopPortal::kPath;
using DesktopPortal::kService;
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// Portals before version 2 of the interface answer Read with the value wrapped twice.
QVariant unwrap(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

} // namespace

PortalSystemAppearance::PortalSystemAppearance(QDBusConnection bus, QObject *parent)
    : SystemAppearance(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    const QDBusMessage reply = m_bus.call(read, QDBus::Block, kReadTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        m_portalPrefersDark = prefersDarkFromColorScheme(unwrap(reply.arguments().constFirst()));
    else
        qCInfo(lcDiagnostics, "[Appearance] No settings portal (%s); following the palette",
               qUtf8Printable(reply.errorName()));
}

bool PortalSystemAppearance::prefersDark() const
{
    return m_portalPrefersDark.value_or(paletteIsDark());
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
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

void PortalSystemAppearance::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != kGroup || key != kKey)
        return;
    const std::optional<bool> prefersDark = prefersDarkFromColorScheme(value.variant());
    if (prefersDark == m_portalPrefersDark)
        return;
    m_portalPrefersDark = prefersDark;
    Q_EMIT changed();
}

} // namespace quillet

/*
 * Fetches the latest release of a repository, compares its tag with the running version and
 * reports the outcome in an alert. checkForUpdates sends the request, finished reduces the reply
 * to either a body or an error text, and handleResponse decodes the body, compares versions and
 * picks the alert. m_checking covers that whole path, alert included, and is cleared only at the
 * end of handleResponse, so an early return added there would block later checks.
 */
#include "app/UpdateChecker.h"

#include "platform/core/Log.h"
#include "platform/core/Strings.h"
#include "platform/desktop/Alerts.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace quillet {

namespace {

constexpr const char *kFallbackVersion = "0.0.0";

// The numbers of a version, in order; pieces that are not whole numbers are left out, so
// "2.0-beta" gives 2 alone.
QList<qint64> versionNumbers(QStringView version)
{
    QList<qint64> numbers;
    // Empty pieces are skipped rather than counted as zero, so "1..2" gives 1 and 2, the same as
    // "1.2".
    for (const QStringView piece : version.split(u'.', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 number = piece.toLongLong(&ok, 10);
        // toLongLong also takes surrounding spaces; a version piece holds a sign and digits only.
        if (ok && !piece.front().isSpace() && !piece.back().isSpace())
            numbers.append(number);
    }
    return numbers;
}

} // namespace

UpdateChecker::UpdateChecker(Alerts &alerts, QObject *parent)
    : QObject(parent)
    , m_alerts(alerts)
    , m_network(new QNetworkAccessManager(this))
{
    // The default opener goes through the desktop; it is a replaceable function, and
    // showUpdateAvailable tests that it is set before calling it.
    openURL = [](const QUrl &url) { QDesktopServices::openUrl(url); };
}

UpdateChecker::~UpdateChecker() = default;

QString UpdateChecker::configuredRepository()
{
    // The macro must expand to a string literal, because QStringLiteral builds the string at
    // compile time.
    return QStringLiteral(QUILLET_UPDATE_REPOSITORY);
}

QString UpdateChecker::latestReleasePath(const QString &repository)
{
    return QStringLiteral("/repos/%1/releases/latest").arg(repository);
}

void UpdateChecker::checkForUpdates()
{
    // A second request while one runs would end in a second alert over the first.
    if (m_checking || !isEnabled())
        return;
    m_checking = true;
    QUrl url = m_baseURL;
    // setPath replaces any path in m_baseURL, so only its scheme, host, port and the like carry
    // over.
    url.setPath(latestReleasePath(m_repository));
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/vnd.github+json");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    // The count is taken as milliseconds. When it runs out, Qt aborts the reply, which finished()
    // then sees as OperationCanceledError.
    request.setTransferTimeout(static_cast<int>(m_timeout.count()));
    QNetworkReply *reply = m_network->get(request);
    // With this object as context, the lambda is dropped if the checker is destroyed before the
    // reply finishes.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

void UpdateChecker::finished(QNetworkReply *reply)
{
    // The reply is still emitting its signal, so it can't be deleted outright; it stays readable
    // until control returns to the event loop.
    reply->deleteLater();
    std::optional<QString> error;
    std::optional<QByteArray> data;
    // An answer with an HTTP error status is still an answer: its body says what went wrong.
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // Cancelled without an HTTP status means nothing was answered in time. Once a status has
    // arrived, even a broken-off reply goes on as data, and decodeRelease judges what was
    // received.
    if (reply->error() == QNetworkReply::OperationCanceledError && !answered)
        error = QStringLiteral("the request timed out.");
    else if (reply->error() != QNetworkReply::NoError && !answered)
        error = reply->errorString();
    else
        data = reply->readAll();
    handleResponse(data, error);
}

void UpdateChecker::handleResponse(const std::optional<QByteArray> &data, const std::optional<QString> &error)
{
    // Already true when coming from finished(); set here too so that a direct call also holds off
    // new checks while its alert is open.
    m_checking = true;
    if (error) {
        showError(QStringLiteral("Failed to check for updates: ") + *error);
    } else if (!data) {
        showError(QStringLiteral("Failed to check for updates: no data received."));
    } else {
        QString decodingError;
        if (const std::optional<Release> release = decodeRelease(*data, &decodingError)) {
            QString latest = release->tagName;
            // Without this, "v1.4.0" would lose its first piece, since "v1" is not a number, and
            // be compared as 4.0.
            if (latest.startsWith(u'v'))
                latest.remove(0, 1);
            const QString current = currentVersion();
            if (isNewer(latest, current))
                showUpdateAvailable(release->tagName, release->htmlURL);
            else
                showUpToDate(current);
        } else {
            showError(QStringLiteral("Failed to parse update info: ") + decodingError);
        }
    }
    m_checking = false;
}

std::optional<UpdateChecker::Release> UpdateChecker::decodeRelease(const QByteArray &data, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("the answer is not valid JSON (%1 at offset %2).").arg(parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("the answer is not a JSON object.");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    Release release;
    // Both keys are required, and the first one that fails decides the error text. A key that is
    // present but null counts as "not a string", not as missing. An HTTP error body without
    // "tag_name" is turned down here.
    for (const auto &[key, field] : {std::pair{QStringLiteral("tag_name"), &release.tagName},
                                     std::pair{QStringLiteral("html_url"), &release.htmlURL}}) {
        const QJsonValue value = object.value(key);
        if (!value.isString()) {
            *error = value.isUndefined() ? QStringLiteral("the answer has no \"%1\".").arg(key)
                                         : QStringLiteral("\"%1\" in the answer is not a string.").arg(key);
            return std::nullopt;
        }
        *field = value.toString();
    }
    return release;
}

bool UpdateChecker::isNewer(QStringView latest, QStringView current)
{
    const QList<qint64> latestNumbers = versionNumbers(latest);
    const QList<qint64> currentNumbers = versionNumbers(current);
    // Pieces compare as numbers from the left, and the shorter version is padded with zeros: 1.10
    // is newer than 1.9 because 10 > 9, while 1.2 and 1.2.0 come out equal and so not newer.
    for (qsizetype i = 0; i < qMax(latestNumbers.size(), currentNumbers.size()); ++i) {
        const qint64 a = latestNumbers.value(i, 0);
        const qint64 b = currentNumbers.value(i, 0);
        if (a != b)
            return a > b;
    }
    return false;
}

QString UpdateChecker::currentVersion() const
{
    // A version set on the checker wins over the application's own, even if it is an empty string.
    if (m_currentVersion)
        return *m_currentVersion;
    const QString version = QCoreApplication::applicationVersion();
    // With the 0.0.0 fallback, a release with a positive number in its first differing place
    // counts as newer.
    return version.isEmpty() ? QString::fromLatin1(kFallbackVersion) : version;
}

void UpdateChecker::showError(const QString &message)
{
    qCCritical(lcUpdateChecker).noquote() << message;
    Alerts::Alert alert;
    alert.style = Alerts::Style::Warning;
    alert.messageText = Strings::text("update.failed.title");
    alert.informativeText = message;
    alert.buttonTitles = {Strings::text("update.failed.ok")};
    m_alerts.runModal(alert);
}

void UpdateChecker::showUpdateAvailable(const QString &version, const QString &url)
{
    Alerts::Alert alert;
    alert.style = Alerts::Style::Informational;
    alert.messageText = Strings::format("update.available.title", version);
    alert.informativeText = Strings::text("update.available.message");
    alert.buttonTitles = {Strings::text("update.available.open_downloads"), Strings::text("update.available.later")};
    // The first title in buttonTitles is the one that opens the page, so the order of the two
    // titles matters. Any other result leaves without opening anything.
    if (m_alerts.runModal(alert) != Alerts::kFirstButton)
        return;
    // Only a web page: the address comes from the network and could name a local program.
    const QUrl page(url, QUrl::StrictMode);
    if (page.isValid() && page.scheme() == QLatin1String("https") && !page.host().isEmpty() && openURL)
        openURL(page);
    else
        qCCritical(lcUpdateChecker).noquote() << "Not opening a release page that is not an https address:" << url;
}

void UpdateChecker::showUpToDate(const QString &version)
{
    Alerts::Alert alert;
    alert.style = Alerts::Style::Informational;
    alert.messageText = Strings::text("update.up_to_date.title");
    alert.informativeText = Strings::format("update.up_to_date.message", version);
    alert.buttonTitles = {Strings::text("update.up_to_date.ok")};
    m_alerts.runModal(alert);
}

} // namespace quillet

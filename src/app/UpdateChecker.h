#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace quillet {

class Alerts;

// Asks the release service for the newest release of a repository, on the user's request, and
// says in an alert whether it is newer than the running version. Nothing is downloaded: the only
// other effect is opening the release page in the browser when the user asks for it. Without a
// repository (a build that turned the check off) it asks nothing.
//
// One check at a time: a request while a check runs or its alert is shown does nothing, so
// alerts never pile up. Everything runs on the main thread.
class UpdateChecker final : public QObject
{
    Q_OBJECT

public:
    // The release service's host; tests point the checker at a local server instead.
    static inline const QUrl kDefaultBaseURL{QStringLiteral("https://api.github.com")};
    static constexpr std::chrono::milliseconds kDefaultTimeout{60'000};

    struct Release
    {
        QString tagName;
        QString htmlURL;
    };

    // The running version is the application's version, or "0.0.0" when it has none.
    explicit UpdateChecker(Alerts &alerts, QObject *parent = nullptr);
    ~UpdateChecker() override;

    // The repository (owner/name) the build was configured with; empty when the build turned
    // the update check off.
    static QString configuredRepository();
    // The path of a repository's latest release at the release service.
    static QString latestReleasePath(const QString &repository);

    void setRepository(const QString &repository) { m_repository = repository; }
    const QString &repository() const { return m_repository; }
    bool isEnabled() const { return !m_repository.isEmpty(); }
    void setBaseURL(const QUrl &baseURL) { m_baseURL = baseURL; }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    void setCurrentVersion(const QString &version) { m_currentVersion = version; }
    // Opens the release page; the desktop's browser unless a test replaces it.
    std::function<void(const QUrl &)> openURL;

    // Starts a check and returns at once; the outcome is shown later. Does nothing without a
    // repository.
    void checkForUpdates();
    bool isChecking() const { return m_checking; }

    // Shows the outcome of an answer: an error, or else the data of the answer.
    void handleResponse(const std::optional<QByteArray> &data, const std::optional<QString> &error);

    // Whether `latest` is a newer version than `current`, comparing the numbers between the
    // dots; pieces that are not numbers do not count, and equal versions are not newer.
    static bool isNewer(QStringView latest, QStringView current);
    // The release in a JSON answer, or the reason it holds none.
    static std::optional<Release> decodeRelease(const QByteArray &data, QString *error);

private:
    void finished(QNetworkReply *reply);
    QString currentVersion() const;
    void showError(const QString &message);
    void showUpdateAvailable(const QString &version, const QString &url);
    void showUpToDate(const QString &version);

    Alerts &m_alerts;
    QNetworkAccessManager *m_network;
    QString m_repository = configuredRepository();
    QUrl m_baseURL = kDefaultBaseURL;
    std::chrono::milliseconds m_timeout = kDefaultTimeout;
    std::optional<QString> m_currentVersion;
    bool m_checking = false;
};

} // namespace quillet

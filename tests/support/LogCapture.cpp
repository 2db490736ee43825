/*
 * Swaps Qt's process-wide message handler for one that stores lines, and puts the former one back
 * at the end. Qt calls a plain function without user data, so collect() reaches the object through
 * g_capture.
 */
#include "support/LogCapture.h"

#include <QMutexLocker>

#include <utility>

namespace quillet::test {

namespace {

LogCapture *g_capture = nullptr;

} // namespace

LogCapture::LogCapture(const char *category)
    : m_category(category)
{
    Q_ASSERT(!g_capture);
    g_capture = this;
    m_previous = qInstallMessageHandler(&LogCapture::collect);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    g_capture = nullptr;
}

QStringList LogCapture::lines() const
{
    const QMutexLocker locker(&m_mutex);
    return m_lines;
}

QStringList LogCapture::take()
{
    const QMutexLocker locker(&m_mutex);
    return std::exchange(m_lines, {});
}

void LogCapture::collect(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    LogCapture *capture = g_capture;
    // Messages without a category or of another one are dropped, not passed on to m_previous.
    if (!capture || !context.category || capture->m_category != context.category)
        return;
    const QMutexLocker locker(&capture->m_mutex);
    capture->m_lines.append(message);
}

} // namespace quillet::test

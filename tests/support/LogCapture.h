#pragma once

#include <QByteArray>
#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace quillet::test {

// Collects the messages of one logging category ("quillet", "CloudSync") while it lives, from
// any thread, in place of printing them; one capture at a time.
class LogCapture final
{
public:
    explicit LogCapture(const char *category);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The messages so far, and those containing the text.
    QStringList lines() const;
    QStringList containing(const QString &text) const { return lines().filter(text); }
    // The messages so far, which are forgotten.
    QStringList take();

private:
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QByteArray m_category;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace quillet::test

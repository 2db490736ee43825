#include "platform/core/Log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace quillet;

// Every line the application writes begins with "quillet: ", whatever category it was logged in;
// the others keep their category as a tag after it. Lines of categories not the application's
// own pass as they are.
TEST(LogLines, EveryLineOfTheApplicationIsAQuilletLine)
{
    const QLoggingCategory elsewhere("qt.elsewhere");
    const struct
    {
        const QLoggingCategory &category;
        const char *message;
        const char *line; // as the "quillet" category has it, or none
    } cases[] = {
        {lcDiagnostics(), "[TabStore] Saved 3 tabs", "[TabStore] Saved 3 tabs"},
        {lcCloudSync(), "CloudSyncEngine stopped", "CloudSync: CloudSyncEngine stopped"},
        {lcUpdateChecker(), "Update check failed: offline", "UpdateChecker: Update check failed: offline"},
        {elsewhere, "a line of Qt's own", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const test::LogCapture log("quillet");
        const QtMessageHandler capture = installLogLinePrefix();
        qCWarning(c.category, "%s", c.message);
        qInstallMessageHandler(capture);
        EXPECT_EQ(log.lines(), c.line ? QStringList{QString::fromUtf8(c.line)} : QStringList());
    }
}

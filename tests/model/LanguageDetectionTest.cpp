/*
 * Checks how a language is chosen from a file name, how the extension detector ranks a URL against
 * a name, and how the shared detector passes calls on. The shared object is a forwarder: callers
 * may keep a reference to it while install() changes what answers behind it.
 */
#include "model/ExtensionLanguageDetection.h"
#include "model/LanguageDetection.h"

#include <gtest/gtest.h>

using namespace quillet;

// Only the text after the last dot counts, so "archive.tar.json" is json. One trailing dot is
// passed over when an extension stands before it, as in "config.toml.".
TEST(LanguageForFileName, LooksUpTheLastExtensionInLowerCase)
{
    const std::pair<const char *, const char *> cases[] = {
        {"notes.md", "markdown"},     {"README.MD", "markdown"},   {"main.swift", "swift"},
        {"archive.tar.json", "json"}, {"header.h", "c"},           {"view.mm", "objective-c"},
        {"script.PS1", "powershell"}, {"list.txt", "plain"},       {"page.htm", "html"},
        {"a..yml", "yaml"},           {"config.toml.", "toml"},    {".hidden.zsh", "zsh"},
    };
    for (const auto &[name, language] : cases)
        EXPECT_EQ(LanguageDetection::languageForFileName(QString::fromUtf8(name)), QString::fromUtf8(language)) << name;

    // A leading dot alone starts no extension, as in ".bashrc", and an extension must match in
    // full: "mdx" is not taken for "md".
    for (const char *name : {"Makefile", ".bashrc", "notes.", "", "photo.png", "notes.mdx", "..."})
        EXPECT_FALSE(LanguageDetection::languageForFileName(QString::fromUtf8(name))) << name;
}

TEST(LanguageForFileName, TableHasThirtySevenEntriesInOrder)
{
    const auto table = LanguageDetection::extensionTable();
    ASSERT_EQ(table.size(), 37u);
    EXPECT_STREQ(table.front().first, "swift");
    EXPECT_STREQ(table.back().first, "txt");
    for (const auto &[extension, language] : table)
        EXPECT_EQ(LanguageDetection::languageForFileName(QStringLiteral("x.") + QLatin1String(extension)),
                  QLatin1String(language));
}

TEST(ExtensionDetection, TheURLsExtensionWinsOverTheName)
{
    ExtensionLanguageDetection detection;
    using Result = LanguageDetection::Result;
    EXPECT_EQ(detection.detect({}, QStringLiteral("notes"), QUrl::fromLocalFile(QStringLiteral("/tmp/x.PY"))),
              (Result{QStringLiteral("python"), 100}));
    EXPECT_EQ(detection.detect({}, QStringLiteral("notes.rs"), std::nullopt), (Result{QStringLiteral("rust"), 100}));
    // A URL without an extension does not fall back to the name: "notes.rs" is ignored and the
    // result is plain with 0.
    EXPECT_EQ(detection.detect({}, QStringLiteral("notes.rs"), QUrl::fromLocalFile(QStringLiteral("/tmp/Makefile"))),
              (Result{QStringLiteral("plain"), 0}));
    EXPECT_EQ(detection.detect(QStringLiteral("# Title\n- item"), QStringLiteral("Untitled"), std::nullopt),
              (Result{QStringLiteral("plain"), 0}));
}

namespace {

// Answers the same whatever it is given, so a "go" for "a.sql" can only have come from this
// detector.
class FixedDetection final : public LanguageDetection
{
public:
    Result detect(const QString &, const QString &, const std::optional<QUrl> &) override { return {QStringLiteral("go"), 42}; }
};

} // namespace

TEST(SharedDetection, ForwardsToTheDetectorInstalledLast)
{
    LanguageDetection &shared = LanguageDetection::shared();
    EXPECT_EQ(shared.detect({}, QStringLiteral("a.sql"), std::nullopt).language, QStringLiteral("sql"));
    FixedDetection fixed;
    LanguageDetection::install(&fixed);
    EXPECT_EQ(shared.detect({}, QStringLiteral("a.sql"), std::nullopt).language, QStringLiteral("go"));
    LanguageDetection::install(&shared); // installing the forwarder itself must not loop
    EXPECT_EQ(shared.detect({}, QStringLiteral("a.sql"), std::nullopt).language, QStringLiteral("sql"));
    // The installed pointer outlives the test while the local detector does not, so the test ends
    // with none installed.
    LanguageDetection::install(nullptr);
}

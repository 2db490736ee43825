/*
 * Checks the settings store in two forms: in memory, for how the typed readers convert whatever
 * was stored, and as a JSON file, for what survives a reload and what happens to a file that
 * cannot be used. Reload tests write through one store in an inner scope and compare through a
 * second one on the same path, so the values have really passed through the file. Broken JSON is
 * moved aside as a backup, while a file that cannot be read blocks writing until it is gone.
 */
#include "platform/preferences/JsonFileUserDefaults.h"

#include "support/StrictPermissions.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

// One stored value and what each typed reader must make of it. An invalid stored value means the
// key is never set, and a nullopt string means there is none to give, which differs from an empty
// one.
struct ConversionCase
{
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    QVariant stored;
    bool asBool;
    qint64 asInteger;
    double asDouble;
    std::optional<QString> asString;
};

class TypedReaders : public ::testing::TestWithParam<ConversionCase>
{
};

} // namespace

TEST_P(TypedReaders, ConvertLikeAPreferencesStore)
{
    const ConversionCase &c = GetParam();
    MemoryUserDefaults defaults;
    if (c.stored.isValid())
        defaults.setObject(QStringLiteral("key"), c.stored);
    EXPECT_EQ(defaults.boolForKey(QStringLiteral("key")), c.asBool);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("key")), c.asInteger);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(QStringLiteral("key")), c.asDouble);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("key")), c.asString);
}

// Numbers are cut, not rounded: 2.75 reads as the integer 2. A string gives its leading number, so
// "12px" is 12, while "YES" is true as a bool yet 0 as a number. Booleans read as the strings "1"
// and "0", and bytes convert to nothing at all.
INSTANTIATE_TEST_SUITE_P(
    UserDefaults, TypedReaders,
    ::testing::Values(ConversionCase{"missing", QVariant(), false, 0, 0.0, std::nullopt},
                      ConversionCase{"true", QVariant(true), true, 1, 1.0, QStringLiteral("1")},
                      ConversionCase{"false", QVariant(false), false, 0, 0.0, QStringLiteral("0")},
                      ConversionCase{"integer", QVariant(qint64(4)), true, 4, 4.0, QStringLiteral("4")},
                      ConversionCase{"zero", QVariant(qint64(0)), false, 0, 0.0, QStringLiteral("0")},
                      ConversionCase{"double", QVariant(2.75), true, 2, 2.75, QStringLiteral("2.75")},
                      ConversionCase{"yesString", QVariant(QStringLiteral("YES")), true, 0, 0.0, QStringLiteral("YES")},
                      ConversionCase{"noString", QVariant(QStringLiteral("no")), false, 0, 0.0, QStringLiteral("no")},
                      ConversionCase{"numericString", QVariant(QStringLiteral("12px")), true, 12, 12.0,
                                     QStringLiteral("12px")},
                      ConversionCase{"data", QVariant(QByteArray("abc")), false, 0, 0.0, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// The same three characters are stored both ways; only those stored as bytes come back as data,
// because a string is not converted.
TEST(UserDefaults, DataIsOnlyReadFromStoredData)
{
    MemoryUserDefaults defaults;
    defaults.setString(QStringLiteral("s"), QStringLiteral("abc"));
    defaults.setData(QStringLiteral("d"), QByteArray("abc"));
    EXPECT_FALSE(defaults.dataForKey(QStringLiteral("s")).has_value());
    EXPECT_EQ(defaults.dataForKey(QStringLiteral("d")), QByteArray("abc"));
}

// An int widens to a 64-bit integer and a float to a double. A type the store does not support is
// dropped, and its key is not created.
TEST(UserDefaults, NarrowTypesAreStoredAsTheirWideForm)
{
    MemoryUserDefaults defaults;
    defaults.setObject(QStringLiteral("i"), QVariant(int(7)));
    defaults.setObject(QStringLiteral("f"), QVariant(1.5f));
    defaults.setObject(QStringLiteral("unsupported"), QVariant(QPoint(1, 2)));
    EXPECT_EQ(defaults.object(QStringLiteral("i")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(defaults.object(QStringLiteral("f")).typeId(), QMetaType::Double);
    EXPECT_FALSE(defaults.contains(QStringLiteral("unsupported")));
}

TEST(JsonFileUserDefaults, EveryTypeReadsBackAsTheTypeItWasStoredWith)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    {
        JsonFileUserDefaults defaults(path);
        defaults.setBool(QStringLiteral("wordWrap"), false);
        defaults.setInteger(QStringLiteral("tabWidth"), 4);
        // JSON has a single number type, so a whole value such as 14.0 is the one that could come
        // back as an integer; the type check after the reload covers this.
        defaults.setDouble(QStringLiteral("editorFontSize"), 14.0);
        defaults.setDouble(QStringLiteral("letterSpacing"), -2.5);
        defaults.setString(QStringLiteral("syntaxTheme"), QStringLiteral("atom-one"));
        // Bytes that happen to be JSON text must come back as the same bytes, not as a string or a
        // parsed object.
        defaults.setData(QStringLiteral("shortcutKeys"), QByteArray("{\"keyCode\":1}"));
        defaults.setObject(QStringLiteral("recent"), QStringList{QStringLiteral("/a"), QStringLiteral("/b")});
    }
    // The first store is destroyed by now, so it makes no difference whether it writes each change
    // at once or at its end.
    JsonFileUserDefaults reloaded(path);
    EXPECT_EQ(reloaded.object(QStringLiteral("wordWrap")), QVariant(false));
    EXPECT_EQ(reloaded.object(QStringLiteral("tabWidth")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(reloaded.object(QStringLiteral("tabWidth")).toLongLong(), 4);
    EXPECT_EQ(reloaded.object(QStringLiteral("editorFontSize")).typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(reloaded.doubleForKey(QStringLiteral("letterSpacing")), -2.5);
    EXPECT_EQ(reloaded.object(QStringLiteral("syntaxTheme")).typeId(), QMetaType::QString);
    EXPECT_EQ(reloaded.dataForKey(QStringLiteral("shortcutKeys")), QByteArray("{\"keyCode\":1}"));
    EXPECT_EQ(reloaded.object(QStringLiteral("recent")).toStringList(),
              (QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));
}

TEST(JsonFileUserDefaults, FileIsPrivateAndRemovalsArePersisted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    {
        JsonFileUserDefaults defaults(path);
        defaults.setBool(QStringLiteral("a"), true);
        defaults.setBool(QStringLiteral("b"), true);
        defaults.removeObject(QStringLiteral("a"));
    }
    // Read and write for the owner, nothing for group or others.
    EXPECT_EQ(test::fileMode(path), 0600);
    JsonFileUserDefaults reloaded(path);
    EXPECT_FALSE(reloaded.contains(QStringLiteral("a")));
    // The surviving key shows that the file was written, so the absence of the other is a real
    // removal.
    EXPECT_TRUE(reloaded.contains(QStringLiteral("b")));
}

TEST(JsonFileUserDefaults, DamagedFileIsKeptAsBackupAndTheStoreStartsEmpty)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    // Cut off after the comma, so it does not parse even though tabWidth could be picked out. The
    // backup must hold exactly these bytes.
    test::writeFile(path, "{\"tabWidth\": 4,");
    JsonFileUserDefaults defaults(path);
    EXPECT_FALSE(defaults.contains(QStringLiteral("tabWidth")));
    EXPECT_EQ(test::readFile(path + QStringLiteral(".bak")), QByteArray("{\"tabWidth\": 4,"));
}

// The user's settings, perhaps, or something else entirely: read as no settings, left as they
// are and told; no change is written over them while they are there.
TEST(JsonFileUserDefaults, WhatCannotBeReadIsLeftAsItIsUntilItIsMovedAway)
{
    const test::StrictPermissions strict;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    int row = 0;
    for (const test::UnusableFile &c : test::unusableFiles(dir.filePath(QStringLiteral("elsewhere")),
                                                           JsonFileUserDefaults::kMaximumFileSize)) {
        SCOPED_TRACE(c.label);
        c.make(path);
        // Created after the unusable file is in place, so the store meets it on its first read.
        JsonFileUserDefaults defaults(path);
        EXPECT_FALSE(defaults.contains(QStringLiteral("tabWidth")));
        EXPECT_TRUE(defaults.readProblem().contains(c.reason)) << qPrintable(defaults.readProblem());
        EXPECT_TRUE(defaults.readProblem().contains(path)) << qPrintable(defaults.readProblem());
        // The change is accepted, but synchronize() reports that it could not be saved. The file
        // stays as made and, unlike broken JSON, gets no backup.
        defaults.setInteger(QStringLiteral("tabWidth"), 8);
        EXPECT_FALSE(defaults.synchronize());
        EXPECT_TRUE(c.isAsMade(path));
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".bak")));

        const QString away = path + QStringLiteral(".moved%1").arg(++row);
        // The helper takes only the suffix, so the path is cut off again: "defaults.json.moved1"
        // leaves ".moved1". The counter gives each case a name of its own.
        test::moveAway(path, away.mid(path.size()));
        // The same store can write again once the path is free. The fresh store reads 2 while this
        // one is still alive, so the change is in the file before destruction, and 2 cannot be
        // mistaken for the refused 8.
        defaults.setInteger(QStringLiteral("tabWidth"), 2);
        EXPECT_EQ(JsonFileUserDefaults(path).integerForKey(QStringLiteral("tabWidth")), 2);
        EXPECT_TRUE(c.isAsMade(away));
        // Frees the path for the next kind of file.
        QFile::remove(path);
    }
}

TEST(JsonFileUserDefaults, ASettingsFileThatIsReadTellsNoProblem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    // A file that does not exist yet is a normal start, not a problem.
    EXPECT_EQ(JsonFileUserDefaults(path).readProblem(), QString()) << "none yet";
    test::writeFile(path, "{\"tabWidth\": 4}");
    EXPECT_EQ(JsonFileUserDefaults(path).readProblem(), QString());
}

TEST(JsonFileUserDefaults, ValuesOfUnknownShapeAreSkipped)
{
    QVariantMap values;
    // Decoding succeeds although some members are skipped: an object without a known tag, a list
    // that is not all strings, and data that does not decode. NaN has no JSON number form, so it
    // is kept as a tagged string. The expected keys are in QVariantMap's sorted order, not the
    // order of the text.
    ASSERT_TRUE(JsonFileUserDefaults::decode(
        R"({"ok": 1, "nested": {"a": 1}, "mixed": [1, "x"], "badData": {"data": "%%%"}, "nan": {"double": "nan"}})", &values));
    EXPECT_EQ(values.keys(), (QStringList{QStringLiteral("nan"), QStringLiteral("ok")}));
    // Only an object can hold settings, so an array at the top level fails as a whole instead of
    // being skipped.
    EXPECT_FALSE(JsonFileUserDefaults::decode("[1, 2]", &values));
}

// The generator of dict.db: good word lists become both tables and the
// index; bad ones give a clear error and never a half-written file.
#include "TestSupport.h"
#include "TextFixtures.h"

#include "text/DictionaryBuilder.h"

#include <QDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace sabeli;

namespace {

// Opens db read-only and returns the first column of the first row as text, or "<error>" when the
// statement fails to prepare or yields no row.
QString scalar(const QString &db, const char *sql) {
    sqlite3 *h = nullptr;
    sqlite3_open_v2(QFile::encodeName(db).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s = nullptr;
    QString v = QStringLiteral("<error>");
    if (sqlite3_prepare_v2(h, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(h);
    return v;
}

// Five words come through. The BOM is dropped (wid 1 is "AT&T"), CRLF and tabs are accepted, the
// blank line is skipped, and both "B超" lines are kept. Each word gets one row in poss, and the
// index named "word" is on words.
TEST(DictionaryBuilder, WritesEveryLineAsWordAndTagWithTheWordIndex) {
    testsupport::TempHome dir;
    // BOM, CRLF, tabs, a blank line and a duplicate word as jieba's list has.
    testsupport::writeAll(dir.file("dict.txt"),
                          "\xEF\xBB\xBF" "AT&T 3 nz\r\n中国 129470 ns\n\n人民\t1000\tn\nB超 3 n\nB超 3 n\n");
    const DictionaryBuildResult r = buildDictionary(dir.file("dict.txt"), dir.file("dict.db"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.words, 5);
    const QString db = dir.file("dict.db");
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM words"), "5");
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM poss"), "5");
    EXPECT_EQ(scalar(db, "SELECT wfreq FROM words WHERE word='中国'"), "129470");
    EXPECT_EQ(scalar(db, "SELECT word FROM words WHERE wid=1"), "AT&T");
    EXPECT_EQ(scalar(db, "SELECT p.pos || '/' || p.pfreq FROM poss p JOIN words w ON w.wid=p.wid "
                         "WHERE w.word='人民'"),
              "n/1000");
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM words WHERE word='B超'"), "2");
    EXPECT_EQ(scalar(db, "SELECT tbl_name FROM sqlite_master WHERE type='index' AND name='word'"), "words");
    // Only dict.txt and dict.db remain, so any file used while building is gone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary file left behind";
}

struct BadSource {
    const char *name;
    // errorPart must appear in the error; for lines, the number after ":" names the line at fault,
    // as in ":2:" for "人民 12", which lacks its tag.
    QByteArray text;  // written to dict.txt; "<none>" means no file at all
    const char *errorPart;
};

class DictionaryBuilderRejects : public ::testing::TestWithParam<BadSource> {};

// dict.db is written beforehand; a failed build must leave it byte for byte as it was, with no
// other file beside it.
TEST_P(DictionaryBuilderRejects, WithAClearErrorAndLeavesTheOldFileAlone) {
    const BadSource &c = GetParam();
    testsupport::TempHome dir;
    if (c.text != "<none>")
        testsupport::writeAll(dir.file("dict.txt"), c.text);
    testsupport::writeAll(dir.file("dict.db"), "previous dictionary");
    const DictionaryBuildResult r = buildDictionary(dir.file("dict.txt"), dir.file("dict.db"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.errorPart))) << r.error.toStdString();
    EXPECT_EQ(testsupport::readAll(dir.file("dict.db")), QByteArray("previous dictionary"));
    QStringList files = QDir(dir.path()).entryList(QDir::Files);
    files.removeAll(QStringLiteral("dict.txt"));
    EXPECT_EQ(files, QStringList{QStringLiteral("dict.db")}) << "no temporary file left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DictionaryBuilderRejects,
    ::testing::Values(BadSource{"missing", "<none>", "no such file"},
                      BadSource{"empty", "", "holds no words"},
                      BadSource{"blank", "  \n\n", "holds no words"},
                      BadSource{"two_fields", "中国 12 ns\n人民 12\n", ":2: expected"},
                      BadSource{"four_fields", "中国 12 ns x\n", ":1: expected"},
                      BadSource{"text_frequency", "中国 many ns\n", ":1: the frequency \"many\""},
                      BadSource{"negative_frequency", "好 1 a\n坏 -3 a\n", ":2: the frequency \"-3\""},
                      BadSource{"huge_frequency", "好 99999999999 a\n", ":1: the frequency"},
                      BadSource{"not_utf8", "好 1 a\n\xD6\xD0\xB9\xFA 5 ns\n", ":2: the word is not UTF-8"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DictionaryBuilder, FailsWhenTheTargetFolderIsMissing) {
    testsupport::TempHome dir;
    testsupport::writeAll(dir.file("dict.txt"), "中国 1 ns\n");
    const DictionaryBuildResult r = buildDictionary(dir.file("dict.txt"), dir.file("no/such/dict.db"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("cannot create"))) << r.error.toStdString();
}

// On a bad line sabeli-dictgen exits 1, prints "dict.txt:2:" and writes no dict.db. A good list
// gives exit 0 and two words, and a single argument gives exit 2.
TEST(DictionaryGenerator, ProgramReportsErrorsAndWritesOnSuccess) {
    testsupport::TempHome dir;
    testsupport::writeAll(dir.file("dict.txt"), "中国 1 ns\n人民 x n\n");
    auto bad = testsupport::runProgram("sabeli-dictgen", {dir.file("dict.txt"), dir.file("dict.db")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("dict.txt:2:"))) << bad.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.file("dict.db")));

    testsupport::writeAll(dir.file("dict.txt"), "中国 1 ns\n人民 2 n\n");
    auto good = testsupport::runProgram("sabeli-dictgen", {dir.file("dict.txt"), dir.file("dict.db")});
    EXPECT_EQ(good.exitCode, 0) << good.err.toStdString();
    EXPECT_EQ(scalar(dir.file("dict.db"), "SELECT count(*) FROM words"), "2");

    EXPECT_EQ(testsupport::runProgram("sabeli-dictgen", {dir.file("dict.txt")}).exitCode, 2);
}

} // namespace

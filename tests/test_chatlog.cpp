/*
 * Tests ChatLog, which appends time-stamped lines in code page 936 to a log file named after a
 * date. The fixture gives every test a temporary home with a "log" folder, a clock whose time the
 * test can set, and a log already pointed at that day's file. The tests cover the file name, the
 * line format, truncation of long entries, appending across separate ChatLog objects, and what
 * happens when the folder or the path is missing. The last test checks that a failure listener
 * hears about lost entries once for each run of failures.
 */
#include "TestSupport.h"
#include "app/ChatLog.h"
#include "base/CodePage.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace sabeli;

namespace {

// Returns whatever time the test last assigned, so each line's stamp can be predicted exactly. A
// test moves time forward by assigning to the field.
class FixedClock : public Clock {
public:
    QDateTime time{QDate(2009, 3, 7), QTime(8, 5, 9)};
    QDateTime now() const override { return time; }
};

struct ChatLogFixture : ::testing::Test {
    testsupport::TempHome home;
    FixedClock clock;
    // Declared after clock on purpose: members are constructed in declaration order, so clock
    // already exists when log is given a reference to it.
    ChatLog log{clock};
    QString path() const { return ChatLog::pathFor(home.path(), QDate(2009, 3, 7)); }
    // The folder is created before the path is set. Without it every write fails, which is the
    // case MissingFolderOrPathWritesNothing tests on purpose.
    void SetUp() override {
        home.mkdir("log");
        log.setPath(path());
    }
};

} // namespace

TEST_F(ChatLogFixture, PathHasNoLeadingZeros) {
    EXPECT_TRUE(path().endsWith("/log/chatlog-2009-3-7.txt"));
}

TEST_F(ChatLogFixture, LineFormatInCodePage936AndLiteralText) {
    // The printf-like sequences must come out unchanged, which shows the entry is written as
    // literal text and not used as a format.
    log.write(QStringLiteral("买家 %s %d %n"));
    // 08:05:09 plus 18000 seconds gives the 13:05:09 stamp expected on the second line.
    clock.time = clock.time.addSecs(3600 * 5);
    log.write(QStringLiteral("second"));
    EXPECT_EQ(testsupport::readAll(path()),
              toAnsi(QStringLiteral("03/07/2009 08:05:09 : 买家 %s %d %n\r\n03/07/2009 13:05:09 : second\r\n")));
}

TEST_F(ChatLogFixture, LongEntriesAreCutTo2999Characters) {
    // 5000 characters cut to 2999 keep all 2000 'a' and 999 'b'. The time-stamp prefix and the
    // CRLF are not counted in the limit.
    log.write(QString(2000, QLatin1Char('a')) + QString(3000, QLatin1Char('b')));
    const QByteArray content = testsupport::readAll(path());
    const QByteArray expected = "03/07/2009 08:05:09 : " + QByteArray(2000, 'a') + QByteArray(999, 'b') + "\r\n";
    EXPECT_EQ(content, expected);
}

TEST_F(ChatLogFixture, TwoRunsAppendToTheSameFile) {
    log.write("first run");
    // A second object on the same path stands for a later run. Two CRLFs show that it appended to
    // the file instead of truncating it.
    ChatLog again(clock);
    again.setPath(path());
    again.write("second run");
    EXPECT_EQ(testsupport::readAll(path()).count("\r\n"), 2);
}

TEST_F(ChatLogFixture, MissingFolderOrPathWritesNothing) {
    QDir(home.file("log")).removeRecursively();
    log.write("lost");
    EXPECT_FALSE(QFile::exists(path()));
    // A failed write does not create the missing folder again.
    EXPECT_FALSE(QDir(home.file("log")).exists());
    ChatLog noPath(clock);
    noPath.write("nothing");  // no crash, nothing to check but that
}

// Entries that cannot be written are said once per run of failures, by a
// listener that may write to the log itself.
TEST_F(ChatLogFixture, LostEntriesAreSaidOnceUntilWritingWorksAgain) {
    QStringList said;
    // The listener writes to the log itself while writing is failing. That nested failure must not
    // produce a second report, so said stays at one entry.
    log.setFailureListener([&](const QString &why) {
        said << why;
        log.write(why);
    });
    QDir(home.file("log")).removeRecursively();
    EXPECT_FALSE(log.write("a"));
    EXPECT_FALSE(log.write("b"));
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains(QDir::toNativeSeparators(path()))) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains(QStringLiteral("对话记录会丢失"))) << said[0].toStdString();

    // One successful write ends the run of failures, so the next failure is reported again and
    // said grows to two.
    home.mkdir("log");
    EXPECT_TRUE(log.write("c"));
    QDir(home.file("log")).removeRecursively();
    EXPECT_FALSE(log.write("d"));
    EXPECT_EQ(said.size(), 2);
}

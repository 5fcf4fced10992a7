// Learned records that the knowledge base cannot take at the moment wait in
// a journal file of the home folder and go in, in order, once it can.
#include "IndexFixture.h"  // PrintTo for QString
#include "TestSupport.h"

#include "kb/LearnedJournal.h"
#include "testing/RecordingSinks.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace sabeli;

namespace {

QStringList storedQuestions(KnowledgeBase &kb) {
    QStringList out;
    for (const Row &r : kb.query(QStringLiteral("SELECT * FROM t_qa WHERE parent = 99999 ORDER BY id")))
        out << r.text(u"question") + QStringLiteral("=") + r.text(u"answer");
    return out;
}

} // namespace

TEST(LearnedJournal, RecordsWaitWhileTheStoreIsAwayAndGoInInOrderWhenItIsBack) {
    testsupport::TempHome home;
    const QString db = localDatabasePath(home.path());
    KnowledgeBase kb;
    ASSERT_TRUE(kb.openLocal(db));
    kb.close();  // the store is away
    LearnedJournal journal(LearnedJournal::fileIn(home.path()));
    testsupport::RecordingEvents events;

    // Texts that would break a line of the file come back whole.
    const QString tricky = QStringLiteral("第一行\r\n第二行 ## \\r\\n 末尾\\");
    EXPECT_TRUE(journal.store(kb, QStringLiteral("问一"), tricky, events));
    EXPECT_TRUE(journal.store(kb, QStringLiteral("问二"), QStringLiteral("答二"), events));
    ASSERT_EQ(events.lines.size(), 2);
    EXPECT_TRUE(events.lines[0].contains(QStringLiteral("暂时无法写入"))) << events.lines[0].toStdString();
    EXPECT_TRUE(events.lines[0].contains(journal.path())) << events.lines[0].toStdString();
    const std::vector<std::pair<QString, QString>> expected{{QStringLiteral("问一"), tricky},
                                                            {QStringLiteral("问二"), QStringLiteral("答二")}};
    EXPECT_EQ(journal.waiting(), expected);

    // A line the program was writing when it died never counted as kept.
    {
        QFile f(journal.path());
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("问三##半行");
    }
    EXPECT_EQ(journal.waiting(), expected);

    // Back: the waiting records go first, then the new one.
    ASSERT_TRUE(kb.openLocal(db));
    events.lines.clear();
    EXPECT_TRUE(journal.store(kb, QStringLiteral("问四"), QStringLiteral("答四"), events));
    EXPECT_EQ(storedQuestions(kb), (QStringList{QStringLiteral("问一=") + tricky, QStringLiteral("问二=答二"),
                                                 QStringLiteral("问四=答四")}));
    ASSERT_EQ(events.lines.size(), 1);
    EXPECT_TRUE(events.lines[0].contains(QStringLiteral("2 条等待中的自学内容已写入"))) << events.lines[0].toStdString();
    EXPECT_TRUE(journal.waiting().empty());
    EXPECT_FALSE(QFileInfo::exists(journal.path()));
    EXPECT_EQ(journal.flush(kb, events), 0);
}

TEST(LearnedJournal, ARecordTheStoreCanNeverHoldIsReportedOnceAndNotKept) {
    testsupport::TempHome home;
    KnowledgeBase kb;
    ASSERT_TRUE(kb.openLocal(localDatabasePath(home.path())));
    LearnedJournal journal(LearnedJournal::fileIn(home.path()));
    testsupport::RecordingEvents events;
    EXPECT_FALSE(journal.store(kb, QStringLiteral("问"), QString(kMaxAnswerChars + 1, QChar(0x7b54)), events));
    ASSERT_EQ(events.lines.size(), 1);
    EXPECT_TRUE(events.lines[0].contains(QStringLiteral("无法保存"))) << events.lines[0].toStdString();
    EXPECT_TRUE(journal.waiting().empty());
    EXPECT_TRUE(storedQuestions(kb).isEmpty());
}

// An empty journal waits for nothing and goes; one with a half-written line
// is kept, since that line may be all that is left of a record.
TEST(LearnedJournal, AnEmptyJournalIsRemovedAndAHalfLineIsKept) {
    testsupport::TempHome home;
    KnowledgeBase kb;
    ASSERT_TRUE(kb.openLocal(localDatabasePath(home.path())));
    LearnedJournal journal(LearnedJournal::fileIn(home.path()));
    testsupport::RecordingEvents events;
    testsupport::writeAll(journal.path(), QByteArray());
    EXPECT_EQ(journal.flush(kb, events), 0);
    EXPECT_FALSE(QFileInfo::exists(journal.path()));
    testsupport::writeAll(journal.path(), QByteArray("问##半行"));
    EXPECT_EQ(journal.flush(kb, events), 0);
    EXPECT_TRUE(QFileInfo::exists(journal.path()));
    EXPECT_TRUE(events.lines.isEmpty()) << events.lines.join('|').toStdString();
}

// The import/export dialog on real knowledge base files: the sample in and
// back out, the scope list, an emoji in an answer, missing paths, and "取消"
// in the progress window of a long import or export.
#include "GuiSupport.h"

#include "base/CodePage.h"
#include "kb/KnowledgeBase.h"
#include "testing/RecordingSinks.h"
#include "training/KnowledgeTransfer.h"
#include "training/ui/ImportExportDialog.h"
#include "widgets/DialogUnits.h"
#include "widgets/ProgressWindow.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>

#include <set>
#include <tuple>

using namespace sabeli;
using namespace sabeli::ui;

namespace {

using Record = std::tuple<QString, QString, int, int>;

struct ImportExportFixture : ::testing::Test {
    testsupport::TempHome home;
    testsupport::RecordingMessages messages;

    // A set compares the records regardless of their order and row ids.
    std::set<Record> records(KnowledgeBase &kb) {
        std::set<Record> all;
        for (const Row &row : kb.query(QStringLiteral("select * from t_qa")))
            all.insert({row.text(u"question"), row.text(u"answer"), row.integer(u"parent"), row.integer(u"ku")});
        return all;
    }
    void open(KnowledgeBase &kb, const char *name) {
        ASSERT_TRUE(kb.openLocal(home.file(QString::fromUtf8(name))));
        // Only the file's own topics.
        ASSERT_TRUE(kb.executeSql(QStringLiteral("delete from t_topic")));
    }
    // Each call gets its own transfer and dialog, both destroyed when act returns, the way
    // separate openings of the dialog would be.
    void run(KnowledgeBase &kb, const std::function<void(ImportExportDialog &)> &act) {
        ExchangeTransfer transfer(kb);
        ImportExportDialog dlg(kb, transfer, messages);
        dlg.initialise();
        act(dlg);
    }
};

void click(QWidget *dlg, int id) {
    control<QPushButton>(dlg, id)->click();
}

} // namespace

TEST_F(ImportExportFixture, TheSampleGoesInAndComesBackOutUnchanged) {
    KnowledgeBase first;
    open(first, "first.db");
    run(first, [&](ImportExportDialog &dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("导入导出问题"));
        dlg.setFileChooser([](QWidget *, bool save) {
            // The chooser is asked with save false for the import path and true for the export
            // path; the empty string answers the export case.
            return save ? QString() : QStringLiteral(SABELI_SOURCE_DIR "/res/sample-kb.txt");
        });
        click(&dlg, ImportExportDialog::kBrowseImportId);
        click(&dlg, ImportExportDialog::kImportId);
    });
    // The sample's own counts: one line per topic and per record.
    const QByteArray sample = testsupport::readAll(QStringLiteral(SABELI_SOURCE_DIR "/res/sample-kb.txt"));
    // Counted from the file's own markers, so the test keeps holding if the sample grows.
    const int sampleTopics = int(sample.count("TOPIC##"));
    const int sampleRecords = int(sample.count("QA##"));
    ASSERT_GT(sampleRecords, 100);
    ASSERT_EQ(messages.messages.size(), 1);
    // Topic lines and record lines both count as imported, so the total is topics plus records.
    // The same number appears twice.
    EXPECT_EQ(messages.messages.first(), QStringLiteral("一共 %1 条记录, 成功导入 %1 条记录").arg(sampleTopics + sampleRecords));
    const std::set<Record> imported = records(first);
    EXPECT_EQ(int(imported.size()), sampleRecords);

    // The scope list: the three fixed entries, then the topics by knowledge base and id.
    const QString exported = home.file(QStringLiteral("export.txt"));
    run(first, [&](ImportExportDialog &dlg) {
        auto *scope = control<QComboBox>(&dlg, ImportExportDialog::kScopeId);
        // Three fixed entries come first, then one per topic in the file.
        ASSERT_EQ(scope->count(), 3 + sampleTopics);
        EXPECT_EQ(scope->itemText(0), QStringLiteral("==全部=="));
        EXPECT_EQ(scope->itemText(3), QStringLiteral("自动知识库-日常问答"));
        dlg.setFileChooser([&](QWidget *, bool save) { return save ? exported : QString(); });
        click(&dlg, ImportExportDialog::kBrowseExportId);
        click(&dlg, ImportExportDialog::kExportId);
    });
    // The export counts records only, without topics.
    EXPECT_EQ(messages.messages.last(), QStringLiteral("一共导出了 %1 条记录").arg(sampleRecords));

    KnowledgeBase second;
    open(second, "second.db");
    run(second, [&](ImportExportDialog &dlg) {
        control<QLineEdit>(&dlg, ImportExportDialog::kImportPathId)->setText(exported);
        click(&dlg, ImportExportDialog::kImportId);
    });
    // The re-imported records match the first import exactly, and so do the topic counts.
    EXPECT_EQ(records(second), imported);
    EXPECT_EQ(second.query(QStringLiteral("select * from t_topic")).count(), sampleTopics);
}

TEST_F(ImportExportFixture, AnEmojiIsLeftOutAndTheExportGoesOn) {
    KnowledgeBase kb;
    open(kb, "data.db");
    // U+1F375 has no code page 936 form. The export drops it and reports it in the message as one
    // character.
    ASSERT_TRUE(kb.insertQuestion(QStringLiteral("茶"), QStringLiteral("好喝\U0001F375"), 1, 0, QString()));
    ASSERT_TRUE(kb.insertQuestion(QStringLiteral("水"), QStringLiteral("山泉"), 1, 0, QString()));
    const QString file = home.file(QStringLiteral("out.txt"));
    run(kb, [&](ImportExportDialog &dlg) {
        control<QLineEdit>(&dlg, ImportExportDialog::kExportPathId)->setText(file);
        control<QLineEdit>(&dlg, ImportExportDialog::kKeywordId)->clear();
        click(&dlg, ImportExportDialog::kExportId);
    });
    ASSERT_EQ(messages.messages.size(), 1);
    // The count comes first, followed by CRLF and the report on the characters left out.
    EXPECT_TRUE(messages.messages.first().startsWith(QStringLiteral("一共导出了 2 条记录\r\n")))
        << messages.messages.first().toStdString();
    EXPECT_TRUE(messages.messages.first().contains(QStringLiteral("1 个字符")));
    EXPECT_EQ(testsupport::readAll(file),
              toAnsi(QStringLiteral("QA##0##1##茶##好喝\r\nQA##0##1##水##山泉\r\n")));
}

TEST_F(ImportExportFixture, MissingPathsAskForAFileAndAMissingFileIsNamed) {
    KnowledgeBase kb;
    open(kb, "data.db");
    struct Case {
        int button;
        int pathField;
        QString path;
        QString message;
    };
    const QString missing = home.file(QStringLiteral("nope.txt"));
    // An empty path, a path of spaces only, and a file that does not exist. The last message names
    // the file and the system's reason.
    const Case cases[] = {
        {ImportExportDialog::kImportId, ImportExportDialog::kImportPathId, QString(), QString::fromUtf16(kNoImportFile)},
        {ImportExportDialog::kExportId, ImportExportDialog::kExportPathId, QStringLiteral("  "), QString::fromUtf16(kNoExportFile)},
        {ImportExportDialog::kImportId, ImportExportDialog::kImportPathId, missing,
         QStringLiteral("无法打开文件 ") + missing + QStringLiteral("：No such file or directory")},
    };
    for (const Case &c : cases) {
        messages.messages.clear();
        run(kb, [&](ImportExportDialog &dlg) {
            control<QLineEdit>(&dlg, c.pathField)->setText(c.path);
            click(&dlg, c.button);
        });
        EXPECT_EQ(messages.messages.join('|'), c.message);
    }
    // None of the attempts imported anything.
    EXPECT_TRUE(records(kb).empty());
}

TEST_F(ImportExportFixture, TheScopeAndKeywordNarrowTheExport) {
    KnowledgeBase kb;
    open(kb, "data.db");
    ASSERT_TRUE(kb.insertTopicWithId(7, QStringLiteral("包装"), QString(), 1));
    ASSERT_TRUE(kb.insertQuestion(QStringLiteral("礼盒"), QStringLiteral("有"), 7, 1, QString()));
    ASSERT_TRUE(kb.insertQuestion(QStringLiteral("礼品"), QStringLiteral("无"), 1, 0, QString()));
    ASSERT_TRUE(kb.insertQuestion(QStringLiteral("运费"), QStringLiteral("包邮"), 7, 1, QString()));
    struct Case {
        int scopeIndex;
        const char *keyword;
        int records;
    };
    // Topic 7 holds 礼盒 and 运费, topic 1 holds 礼品. "All" gives 3; fixed entry 1 gives 1 and entry 2
    // gives 2. Entry 3 is topic 7, the only topic left, and gives 2. The keyword 礼 narrows topic 7
    // to 礼盒 (1) and "all" to 礼盒 and 礼品 (2).
    const Case cases[] = {{0, "", 3}, {1, "", 1}, {2, "", 2}, {3, "", 2}, {3, "礼", 1}, {0, "礼", 2}};
    const QString file = home.file(QStringLiteral("out.txt"));
    for (const Case &c : cases) {
        messages.messages.clear();
        run(kb, [&](ImportExportDialog &dlg) {
            control<QComboBox>(&dlg, ImportExportDialog::kScopeId)->setCurrentIndex(c.scopeIndex);
            control<QLineEdit>(&dlg, ImportExportDialog::kKeywordId)->setText(QString::fromUtf8(c.keyword));
            control<QLineEdit>(&dlg, ImportExportDialog::kExportPathId)->setText(file);
            click(&dlg, ImportExportDialog::kExportId);
        });
        EXPECT_EQ(messages.messages.join('|'), QStringLiteral("一共导出了 %1 条记录").arg(c.records))
            << c.scopeIndex << " " << c.keyword;
    }
}

namespace {
// Clicks "取消" in the dialog's progress window once its report shows `lines`
// lines (import) or records (export) done, as a seller would.
struct CancelClicker {
    // How many lines read (import) or records written (export) must be reported before the click.
    qint64 at;
    bool clicked = false;
    bool wasShown = false;
    int barValue = -1;
    void watch(ImportExportDialog &dlg) {
        QObject::connect(&dlg, &ImportExportDialog::progressOpened, &dlg, [this](ProgressWindow *window) {
            QObject::connect(window, &ProgressWindow::progressed, window, [this, window] {
                // The status reads "已读 N" during an import and "已导出 N" during an export. N is the
                // count compared against `at`.
                const QRegularExpression done(QStringLiteral("已(?:读|导出) (\\d+)"));
                const QRegularExpressionMatch m = done.match(window->status());
                // Clicks once only, at the first report at or past the threshold.
                if (clicked || !m.hasMatch() || m.captured(1).toLongLong() < at)
                    return;
                clicked = true;
                // Records whether the progress window was up and modal at the moment of the click.
                wasShown = window->isVisible() && window->isModal();
                barValue = window->bar()->value();
                control<QPushButton>(window, ProgressWindow::kCancelId)->click();
            });
        });
    }
};
} // namespace

// "取消" during a long import: the records before it stay, whole, and the
// message counts exactly those; the knowledge base takes further writes.
// During an export: no file is left, and the message says so.
TEST_F(ImportExportFixture, CancellingALongImportOrExportKeepsTheKnowledgeBaseConsistent) {
    // 5000 lines make the import run long enough to report progress several times before it ends.
    const int total = 5000;
    QByteArray file;
    for (int i = 1; i <= total; ++i)
        file += toAnsi(QStringLiteral("QA##0##1##问题%1##答案%1\r\n").arg(i));
    const QString in = home.file(QStringLiteral("long.txt"));
    testsupport::writeAll(in, file);

    KnowledgeBase kb;
    open(kb, "data.db");
    // The import is cancelled once 2500 lines have been read.
    CancelClicker importCancel{2500};
    run(kb, [&](ImportExportDialog &dlg) {
        importCancel.watch(dlg);
        control<QLineEdit>(&dlg, ImportExportDialog::kImportPathId)->setText(in);
        click(&dlg, ImportExportDialog::kImportId);
    });
    ASSERT_TRUE(importCancel.clicked);
    EXPECT_TRUE(importCancel.wasShown);
    EXPECT_GT(importCancel.barValue, 0);
    const std::set<Record> kept = records(kb);
    // At least the 2500 lines read before the click are kept, and fewer than all of them.
    ASSERT_GE(int(kept.size()), 2500);
    ASSERT_LT(int(kept.size()), total);
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages.first(),
              QStringLiteral("导入已取消：取消前已成功导入 %1 条记录，其余的没有导入").arg(kept.size()));
    // The kept records are exactly the first N lines of the file, each one whole. None is skipped
    // or left half written.
    for (int i = 1; i <= int(kept.size()); ++i)
        EXPECT_TRUE(kept.count({QStringLiteral("问题%1").arg(i), QStringLiteral("答案%1").arg(i), 1, 0})) << i;
    // The cancel must leave no batch open on the knowledge base.
    EXPECT_FALSE(kb.inBatch());

    // The export of what was kept, cancelled part way.
    const QString out = home.file(QStringLiteral("exported/out.txt"));
    // A folder of its own, so that any file left behind, hidden ones included, shows up in the
    // check below.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(out).path()));
    messages.messages.clear();
    CancelClicker exportCancel{1000};
    run(kb, [&](ImportExportDialog &dlg) {
        exportCancel.watch(dlg);
        control<QLineEdit>(&dlg, ImportExportDialog::kExportPathId)->setText(out);
        click(&dlg, ImportExportDialog::kExportId);
    });
    ASSERT_TRUE(exportCancel.clicked);
    EXPECT_EQ(messages.messages.join('|'), QStringLiteral("导出已取消，没有写入导出文件"));
    EXPECT_TRUE(QDir(QFileInfo(out).path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // Still consistent: a write after both cancels stays after reopening.
    ASSERT_TRUE(kb.insertQuestion(QStringLiteral("之后"), QStringLiteral("还在"), 1, 0, QString()));
    kb.close();
    KnowledgeBase again;
    ASSERT_TRUE(again.openLocal(home.file(QStringLiteral("data.db"))));
    // What was kept plus the one write just made.
    EXPECT_EQ(int(records(again).size()), int(kept.size()) + 1);
}

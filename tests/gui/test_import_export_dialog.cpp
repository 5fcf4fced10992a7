// The import/export dialog on real knowledge base files: the sample in and
// back out, the scope list, an emoji in an answer, missing paths.
#include "GuiSupport.h"

#include "base/CodePage.h"
#include "kb/KnowledgeBase.h"
#include "testing/RecordingSinks.h"
#include "training/KnowledgeTransfer.h"
#include "training/ui/CImpExpDlg.h"
#include "widgets/DialogUnits.h"

#include <QComboBox>
#include <QLineEdit>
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

    std::set<Record> records(KnowledgeBase &kb) {
        std::set<Record> all;
        for (const Row &row : kb.query(QStringLiteral("select * from t_qa")))
            all.insert({row.text(u"question"), row.text(u"answer"), row.integer(u"parent"), row.integer(u"ku")});
        return all;
    }
    void open(KnowledgeBase &kb, const char *name) {
        ASSERT_TRUE(kb.openLocal(home.file(QString::fromUtf8(name))));
        // Only the file's own topics.
        ASSERT_TRUE(kb.ExecuteSql(QStringLiteral("delete from t_topic")));
    }
    void run(KnowledgeBase &kb, const std::function<void(CImpExpDlg &)> &act) {
        ExchangeTransfer transfer(kb);
        CImpExpDlg dlg(kb, transfer, messages);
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
    run(first, [&](CImpExpDlg &dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("导入导出问题"));
        dlg.setFileChooser([](QWidget *, bool save) {
            return save ? QString() : QStringLiteral(SABELI_SOURCE_DIR "/res/sample-kb.txt");
        });
        click(&dlg, CImpExpDlg::kBrowseImportId);
        click(&dlg, CImpExpDlg::kImportId);
    });
    // The sample's own counts: one line per topic and per record.
    const QByteArray sample = testsupport::readAll(QStringLiteral(SABELI_SOURCE_DIR "/res/sample-kb.txt"));
    const int sampleTopics = int(sample.count("TOPIC##"));
    const int sampleRecords = int(sample.count("QA##"));
    ASSERT_GT(sampleRecords, 100);
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages.first(), QStringLiteral("一共 %1 条记录, 成功导入 %1 条记录").arg(sampleTopics + sampleRecords));
    const std::set<Record> imported = records(first);
    EXPECT_EQ(int(imported.size()), sampleRecords);

    // The scope list: the three fixed entries, then the topics by knowledge base and id.
    const QString exported = home.file(QStringLiteral("export.txt"));
    run(first, [&](CImpExpDlg &dlg) {
        auto *scope = control<QComboBox>(&dlg, CImpExpDlg::kScopeId);
        ASSERT_EQ(scope->count(), 3 + sampleTopics);
        EXPECT_EQ(scope->itemText(0), QStringLiteral("==全部=="));
        EXPECT_EQ(scope->itemText(3), QStringLiteral("自动知识库-日常问答"));
        dlg.setFileChooser([&](QWidget *, bool save) { return save ? exported : QString(); });
        click(&dlg, CImpExpDlg::kBrowseExportId);
        click(&dlg, CImpExpDlg::kExportId);
    });
    EXPECT_EQ(messages.messages.last(), QStringLiteral("一共导出了 %1 条记录").arg(sampleRecords));

    KnowledgeBase second;
    open(second, "second.db");
    run(second, [&](CImpExpDlg &dlg) {
        control<QLineEdit>(&dlg, CImpExpDlg::kImportPathId)->setText(exported);
        click(&dlg, CImpExpDlg::kImportId);
    });
    EXPECT_EQ(records(second), imported);
    EXPECT_EQ(second.query(QStringLiteral("select * from t_topic")).count(), sampleTopics);
}

TEST_F(ImportExportFixture, AnEmojiIsLeftOutAndTheExportGoesOn) {
    KnowledgeBase kb;
    open(kb, "data.db");
    ASSERT_TRUE(kb.insertQuestion(QStringLiteral("茶"), QStringLiteral("好喝\U0001F375"), 1, 0, QString()));
    ASSERT_TRUE(kb.insertQuestion(QStringLiteral("水"), QStringLiteral("山泉"), 1, 0, QString()));
    const QString file = home.file(QStringLiteral("out.txt"));
    run(kb, [&](CImpExpDlg &dlg) {
        control<QLineEdit>(&dlg, CImpExpDlg::kExportPathId)->setText(file);
        control<QLineEdit>(&dlg, CImpExpDlg::kKeywordId)->clear();
        click(&dlg, CImpExpDlg::kExportId);
    });
    ASSERT_EQ(messages.messages.size(), 1);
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
    const Case cases[] = {
        {CImpExpDlg::kImportId, CImpExpDlg::kImportPathId, QString(), QString::fromUtf16(kNoImportFile)},
        {CImpExpDlg::kExportId, CImpExpDlg::kExportPathId, QStringLiteral("  "), QString::fromUtf16(kNoExportFile)},
        {CImpExpDlg::kImportId, CImpExpDlg::kImportPathId, missing,
         QStringLiteral("无法打开文件 ") + missing + QStringLiteral("：No such file or directory")},
    };
    for (const Case &c : cases) {
        messages.messages.clear();
        run(kb, [&](CImpExpDlg &dlg) {
            control<QLineEdit>(&dlg, c.pathField)->setText(c.path);
            click(&dlg, c.button);
        });
        EXPECT_EQ(messages.messages.join('|'), c.message);
    }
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
    const Case cases[] = {{0, "", 3}, {1, "", 1}, {2, "", 2}, {3, "", 2}, {3, "礼", 1}, {0, "礼", 2}};
    const QString file = home.file(QStringLiteral("out.txt"));
    for (const Case &c : cases) {
        messages.messages.clear();
        run(kb, [&](CImpExpDlg &dlg) {
            control<QComboBox>(&dlg, CImpExpDlg::kScopeId)->setCurrentIndex(c.scopeIndex);
            control<QLineEdit>(&dlg, CImpExpDlg::kKeywordId)->setText(QString::fromUtf8(c.keyword));
            control<QLineEdit>(&dlg, CImpExpDlg::kExportPathId)->setText(file);
            click(&dlg, CImpExpDlg::kExportId);
        });
        EXPECT_EQ(messages.messages.join('|'), QStringLiteral("一共导出了 %1 条记录").arg(c.records))
            << c.scopeIndex << " " << c.keyword;
    }
}

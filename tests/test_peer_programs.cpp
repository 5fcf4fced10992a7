// What other programs make of the files this program writes, and what it
// makes of theirs: rich answers read by pandoc and LibreOffice Writer, their
// tables read here, and knowledge-base sheets opened by LibreOffice Calc.
// Each test skips, with the reason, where the program is not installed.
#include "IndexFixture.h"  // PrintTo for QString
#include "TestSupport.h"

#include "base/CodePage.h"
#include "kb/Exchange.h"
#include "kb/ExchangeSheet.h"
#include "kb/KnowledgeBase.h"
#include "rtf/RtfCodec.h"
#include "RtfFixtures.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace sabeli;
using testsupport::TempHome;

namespace {

// Each test gets its own TempHome, so every file written and every LibreOffice profile lives under
// a directory of that test alone.
struct PeerPrograms : ::testing::Test {
    TempHome home;

    // The program's path, or empty (the test then skips).
    static QString tool(const char *name) { return QStandardPaths::findExecutable(QString::fromUtf8(name)); }

    // Returns a default RunResult when the program does not start within 10 s or does not finish
    // within 180 s; a crashed program gives exit code -1. Both output streams are decoded as
    // UTF-8.
    static testsupport::RunResult run(const QString &program, const QStringList &args) {
        QProcess p;
        p.start(program, args);
        testsupport::RunResult r;
        if (!p.waitForStarted(10000) || !p.waitForFinished(180000))
            return r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Converts `file` with LibreOffice in its own profile; the converted
    // file's path, or empty.
    QString convert(const QString &file, const QString &to, const QStringList &extra = {}) {
        const QString out = home.file(QStringLiteral("converted"));
        QDir().mkpath(out);
        // LibreOffice takes its user profile as a file URL; a profile inside the test's home keeps
        // the conversion apart from any profile or instance of the user.
        const QString profile = QUrl::fromLocalFile(home.file(QStringLiteral("lo-profile"))).toString();
        const auto r = run(tool("soffice"), QStringList{QStringLiteral("-env:UserInstallation=") + profile,
                                                        QStringLiteral("--headless")} +
                                                extra + QStringList{QStringLiteral("--convert-to"), to,
                                                                    QStringLiteral("--outdir"), out, file});
        const QString base = QFileInfo(file).completeBaseName();
        // The output extension is the part of `to` before the first colon: "txt:Text
        // (encoded):UTF8" gives "txt", so answer.rtf is looked for as converted/answer.txt.
        const QString extension = to.section(QLatin1Char(':'), 0, 0);
        const QString converted = out + QLatin1Char('/') + base + QLatin1Char('.') + extension;
        // The expectation records LibreOffice's output as the reason, and the empty return lets
        // the caller's ASSERT stop the test.
        EXPECT_TRUE(QFile::exists(converted)) << r.out.toStdString() << r.err.toStdString();
        return QFile::exists(converted) ? converted : QString();
    }

    // The non-empty lines of a text, without a byte-order mark or line-end CRs.
    static QStringList lines(QString text) {
        // Only a mark at the very start is removed; blank lines are dropped and each line is
        // trimmed, so paragraph spacing and indentation added by pandoc or LibreOffice do not
        // count.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        text.remove(QLatin1Char('\r'));
        QStringList out;
        for (const QString &l : text.split(QLatin1Char('\n')))
            if (!l.trimmed().isEmpty())
                out << l.trimmed();
        return out;
    }

    static QList<QStringList> csvCells(const QString &file) {
        // The file is decoded as UTF-8 and parsed with the program's own CSV reader; any problem
        // it reports fails the test.
        QString text = QString::fromUtf8(testsupport::readAll(file));
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        QString problem;
        QList<QStringList> cells;
        for (const SheetRow &row : parseCsv(text, problem))
            cells << row.cells;
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        return cells;
    }

    using RecordRow = std::tuple<int, int, QString, QString>;
    // A multiset compares the records without regard to order but still counts duplicates, so a
    // record doubled by an import shows as a difference.
    static std::multiset<RecordRow> recordsOf(KnowledgeBase &kb) {
        std::multiset<RecordRow> out;
        for (const Row &r : kb.selectForExport(QString(), QaScope::everything()))
            out.insert({r.integer(u"ku"), r.integer(u"parent"), r.text(u"question"), r.text(u"answer")});
        return out;
    }
};

// The do/while(false) makes the macro one statement; GTEST_SKIP returns from the test body, so
// nothing after it runs.
#define REQUIRE_TOOL(name)                                                                   \
    do {                                                                                     \
        if (tool(name).isEmpty())                                                            \
            GTEST_SKIP() << name << " is not installed (scripts/packages.txt installs it)"; \
    } while (false)

// The lines mix Chinese, accented Latin, the euro sign and an emoji; the tests expect every one of
// them back after the RTF is stored with toLatin1.
const QStringList kAnswerLines = {QStringLiteral("您好，欢迎光临清溪茶舍！"), QStringLiteral("明前龙井 café €128"),
                                  QStringLiteral("满199减20，江浙沪包邮"), QStringLiteral("谢谢😀")};

// Builds each line as a run of its first two UTF-16 units in bold dark red and the rest in plain
// 宋体 size 20; "谢谢😀" gives a bold "谢谢" and a plain "😀".
RtfDocument editorAnswer(const QStringList &answerLines = kAnswerLines) {
    RtfDocument doc;
    RtfCharFormat plain = testsupport::rtfFormat(QStringLiteral("宋体"), 20);
    RtfCharFormat bold = plain;
    bold.bold = true;
    bold.colour = 0xCC0000;
    for (const QString &line : answerLines) {
        // A new paragraph is opened only once paragraphs exist, that is between lines, never
        // before the first.
        if (!doc.paragraphs.isEmpty())
            doc.newParagraph();
        doc.append(line.left(2), bold);
        doc.append(line.mid(2), plain);
    }
    return doc;
}

} // namespace

// pandoc 2.17 reads each half of a surrogate pair (\u-10179\u-8704, as
// rich edit controls and Word write an emoji) as a character of its own and
// shows two replacement characters: the emoji is left out here.
TEST_F(PeerPrograms, PandocReadsTheEditorsRichAnswersToTheSameText) {
    REQUIRE_TOOL("pandoc");
    const QString file = home.file(QStringLiteral("answer.rtf"));
    // "谢谢😀" becomes "谢谢"; the RTF and the expected lines are built from this same list.
    const QStringList answerLines = QStringList(kAnswerLines).replaceInStrings(QStringLiteral("😀"), QString());
    testsupport::writeAll(file, writeRtf(editorAnswer(answerLines)).toLatin1());
    const auto r = run(tool("pandoc"), {QStringLiteral("-f"), QStringLiteral("rtf"), QStringLiteral("-t"),
                                        QStringLiteral("plain"), QStringLiteral("--wrap=none"), file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(lines(r.out), answerLines);
}

TEST_F(PeerPrograms, LibreOfficeReadsTheEditorsRichAnswersToTheSameText) {
    REQUIRE_TOOL("soffice");
    const QString file = home.file(QStringLiteral("answer.rtf"));
    testsupport::writeAll(file, writeRtf(editorAnswer()).toLatin1());
    // The filter asks for encoded text in UTF-8, which is how the result is read back.
    const QString text = convert(file, QStringLiteral("txt:Text (encoded):UTF8"));
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(lines(QString::fromUtf8(testsupport::readAll(text))), kAnswerLines);
}

// A size table as the two programs write it reads with its cells apart.
TEST_F(PeerPrograms, TablesWrittenByPandocAndLibreOfficeKeepTheirCellsApart) {
    // Each row is expected as one line with a tab between its cells, as rtfPlainText gives them.
    const QStringList expected = {QStringLiteral("尺码\t价格"), QStringLiteral("S\t99")};
    // Each half runs only where its program is installed; the skip at the end comes after
    // whichever half ran, so that half's checks still count.
    if (!tool("pandoc").isEmpty()) {
        const QString md = home.file(QStringLiteral("table.md"));
        testsupport::writeAll(md, QStringLiteral("| 尺码 | 价格 |\n|---|---|\n| S | 99 |\n").toUtf8());
        const auto r = run(tool("pandoc"), {QStringLiteral("-f"), QStringLiteral("markdown"), QStringLiteral("-t"),
                                            QStringLiteral("rtf"), QStringLiteral("-s"), md});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // pandoc's standalone RTF is passed to rtfPlainText as text decoded from its UTF-8 output.
        EXPECT_EQ(lines(rtfPlainText(r.out)), expected) << r.out.toStdString();
    }
    if (!tool("soffice").isEmpty()) {
        const QString html = home.file(QStringLiteral("table.html"));
        testsupport::writeAll(html, QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><table><tr><td>尺码</td>"
                                                   "<td>价格</td></tr><tr><td>S</td><td>99</td></tr></table></body></html>")
                                        .toUtf8());
        // The input filter opens the HTML in Writer, whose RTF export is the one checked.
        const QString rtf = convert(html, QStringLiteral("rtf:Rich Text Format"),
                                    {QStringLiteral("--infilter=HTML (StarWriter)")});
        ASSERT_FALSE(rtf.isEmpty());
        // The converted RTF is read byte for byte as Latin-1.
        const QString text = QString::fromLatin1(testsupport::readAll(rtf));
        EXPECT_EQ(lines(rtfPlainText(text)), expected) << text.toStdString();
    }
    if (tool("pandoc").isEmpty() || tool("soffice").isEmpty())
        GTEST_SKIP() << "pandoc or LibreOffice is not installed (scripts/packages.txt installs both)";
}

// A knowledge base exported as CSV and as XLSX opens in LibreOffice Calc
// with the same cells, and Calc's own CSV of it imports back with nothing
// lost or doubled.
TEST_F(PeerPrograms, SheetsOpenInLibreOfficeWithTheSameCellsAndComeBack) {
    REQUIRE_TOOL("soffice");
    KnowledgeBase kb;
    ASSERT_TRUE(kb.openLocal(home.file(QStringLiteral("kb.db"))));
    // The topic's name holds a comma and its keyword double quotes, the cases that need quoting in
    // CSV.
    ASSERT_TRUE(kb.insertTopicWithId(6, QStringLiteral("批发, 团购"), QStringLiteral("批发 \"团购\""), 1));
    // Questions joined by "||", an answer with CRLF and a comma, and below an emoji with quotes
    // and a self-learned record with CRLF all go through export and back.
    ASSERT_TRUE(kb.insertQuestion(QStringLiteral("包邮吗||包邮"), QStringLiteral("满59包邮\r\n偏远地区, 除外"), 5, 0, {}));
    ASSERT_TRUE(kb.insertQuestion(QStringLiteral("说\"好\"吗"), QStringLiteral("好的😀 \"引号\""), 6, 1, {}));
    ASSERT_TRUE(kb.insertSelfLearned(QStringLiteral("到了吗"), QStringLiteral("三天\r\n到")));
    const std::multiset<RecordRow> records = recordsOf(kb);

    const QString csv = home.file(QStringLiteral("kb.csv"));
    const QString xlsx = home.file(QStringLiteral("kb.xlsx"));
    ASSERT_TRUE(exportKnowledgeFile(kb, csv, QaScope::everything(), QString()).complete);
    ASSERT_TRUE(exportKnowledgeFile(kb, xlsx, QaScope::everything(), QString()).complete);
    const QList<QStringList> cells = csvCells(csv);
    // Ten rows: one more than the nine records that the re-import below finds already there.
    ASSERT_EQ(cells.size(), 1 + 6 + 3);

    // The export options here are the same as those the CSV input filter gets below, so Calc
    // writes its CSV the way it read ours.
    const QString csvFilter = QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1");
    const QString fromXlsx = convert(xlsx, csvFilter);
    ASSERT_FALSE(fromXlsx.isEmpty());
    // Calc's CSV of the XLSX must give exactly the cells of the program's own CSV.
    EXPECT_EQ(csvCells(fromXlsx), cells);
    // Both conversions would write converted/kb.csv, so the first result is moved away before
    // kb.csv is converted.
    QDir().rename(fromXlsx, home.file(QStringLiteral("calc-of-xlsx.csv")));
    const QString fromCsv = convert(csv, csvFilter, {QStringLiteral("--infilter=CSV:44,34,76,1")});
    ASSERT_FALSE(fromCsv.isEmpty());
    EXPECT_EQ(csvCells(fromCsv), cells);

    // Each of Calc's two CSVs is imported twice: into the same base, where nothing may be new or
    // changed, and into an empty one, where every record must arrive.
    for (const QString &back : {home.file(QStringLiteral("calc-of-xlsx.csv")), fromCsv}) {
        const ImportResult again = importKnowledgeFile(kb, back);
        EXPECT_EQ(again.imported, 0) << again.message().toStdString();
        EXPECT_EQ(again.alreadyThere, 6 + 3) << again.message().toStdString();
        EXPECT_EQ(recordsOf(kb), records);

        // A new TempHome on each pass gives the second import an empty base of its own.
        TempHome fresh;
        KnowledgeBase other;
        ASSERT_TRUE(other.openLocal(fresh.file(QStringLiteral("kb.db"))));
        const ImportResult in = importKnowledgeFile(other, back);
        EXPECT_EQ(in.failureCount, 0) << in.message().toStdString();
        EXPECT_EQ(recordsOf(other), records);
    }
}

// A sheet that LibreOffice Calc wrote from a CSV full of what breaks naive
// readers (Chinese, commas, quotes, line breaks) imports exactly.
TEST_F(PeerPrograms, ASheetWrittenByLibreOfficeImportsExactly) {
    REQUIRE_TOOL("soffice");
    const QString csv = home.file(QStringLiteral("seller.csv"));
    // Quoted fields hold commas, doubled quotes and line breaks; a header row is followed by one
    // topic and two questions.
    testsupport::writeAll(csv, QStringLiteral("类型,知识库,主题,问题,答案\n"
                                              "TOPIC,8,\"茶具, 杯子\",\"盖碗 \"\"紫砂\"\"\",1\n"
                                              "QA,1,8,\"有盖碗吗||盖碗\",\"有的，三款：\n白瓷, 青瓷\n\"\"汝窑\"\"\"\n"
                                              "QA,0,5,发什么快递,顺丰\n")
                                   .toUtf8());
    // The CSV is read with the CSV input filter and written by Calc as XLSX, the file the import
    // then reads.
    const QString xlsx = convert(csv, QStringLiteral("xlsx:Calc Office Open XML"), {QStringLiteral("--infilter=CSV:44,34,76,1")});
    ASSERT_FALSE(xlsx.isEmpty());
    KnowledgeBase kb;
    ASSERT_TRUE(kb.openLocal(home.file(QStringLiteral("kb.db"))));
    const ImportResult r = importKnowledgeFile(kb, xlsx);
    // The three records of the sheet, topic included, are counted and all imported.
    EXPECT_EQ(r.message(), QStringLiteral("一共 3 条记录, 成功导入 3 条记录"));
    const RowSet topic = kb.selectTopic(8);
    ASSERT_EQ(topic.count(), 1);
    EXPECT_EQ(topic.at(0).text(u"name"), QStringLiteral("茶具, 杯子"));
    EXPECT_EQ(topic.at(0).text(u"keyword"), QStringLiteral("盖碗 \"紫砂\""));
    // Only the two questions are expected here, the topic being checked through selectTopic above;
    // line breaks inside a cell come back as CRLF.
    EXPECT_EQ(recordsOf(kb), (std::multiset<RecordRow>{
                                 {1, 8, QStringLiteral("有盖碗吗||盖碗"), QStringLiteral("有的，三款：\r\n白瓷, 青瓷\r\n\"汝窑\"")},
                                 {0, 5, QStringLiteral("发什么快递"), QStringLiteral("顺丰")}}));
}

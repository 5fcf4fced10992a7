// sabeli-admin import, export, ask and simulate, and init --sample, run as
// the seller would run them on a home folder.
#include "TestSupport.h"

#include "base/CodePage.h"
#include "kb/Exchange.h"
#include "kb/KnowledgeBase.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

using testsupport::runProgram;

namespace {

// Each test gets a fresh fixture, so each test works on its own empty temporary home folder, which
// the admin helper below passes to every run.
struct AdminAnswer : ::testing::Test {
    testsupport::TempHome home;
    // The arguments are taken by value, so prepending --home changes only this copy and never the
    // caller's list; every call in one test therefore works on the same home.
    testsupport::RunResult admin(QStringList args, const QByteArray &input = QByteArray()) {
        args.prepend(QStringLiteral("--home=") + home.path());
        return runProgram("sabeli-admin", args, input);
    }
};

} // namespace

TEST_F(AdminAnswer, SampleLoadsOnceAndTravelsThroughExportAndImport) {
    // The summary's totals are topics plus records: 164 lines are 157 records and 7 topics, and
    // the 159 new ones are the 157 records and the 2 topics the home did not yet have.
    auto r = admin({"init", "--sample"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Seven topics (five exist already) and 157 records.
    EXPECT_TRUE(r.out.contains(QStringLiteral("sample: 一共 164 条记录, 成功导入 159 条记录（新增 159 条，已有 5 条没有重复导入，"
                                              "0 条没有导入）; topic keywords 5, rich answers 5")))
        << r.out.toStdString();
    // Loading the sample a second time is refused with a message, and the exit code is still 0.
    r = admin({"init", "--sample"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("sample not loaded"))) << r.out.toStdString();

    // Each scope or keyword option with the record and topic lines its export must hold. The auto
    // and manual scopes split the 157 records as 142 plus 15, and the keyword export keeps all 7
    // topics while holding only 14 records.
    struct Case {
        QStringList options;
        int records;
        int topics;
    } cases[] = {
        {{}, 157, 7},
        {{"--scope=all"}, 157, 7},
        {{"--scope=auto"}, 142, 5},
        {{"--scope=manual"}, 15, 2},
        {{"--scope=5"}, 25, 1},
        {{"--scope=99999"}, 0, 0},
        {{"--keyword=龙井"}, 14, 7},
    };
    for (const Case &c : cases) {
        // The same out.txt is overwritten by each case, so every count below belongs to that
        // case's export alone.
        const QString file = home.file(QStringLiteral("out.txt"));
        r = admin(QStringList{"export", file} + c.options);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, QStringLiteral("一共导出了 %1 条记录\n").arg(c.records)) << c.options.join(' ').toStdString();
        const QString text = sabeli::fromAnsi(testsupport::readAll(file));
        // Records are counted as QA## tags that start a line, which means after a CRLF, plus one
        // when the file itself opens with a tag.
        EXPECT_EQ(text.count(QStringLiteral("\r\nQA##")) + (text.startsWith(QStringLiteral("QA##")) ? 1 : 0), c.records);
        EXPECT_EQ(text.count(QStringLiteral("TOPIC##")), c.topics);
    }

    // Into another home: the five seeded topics exist there, the two others and the records come in.
    r = admin({"export", home.file(QStringLiteral("all.txt"))});
    ASSERT_EQ(r.exitCode, 0);
    testsupport::TempHome other;
    const QString otherHome = QStringLiteral("--home=") + other.path();
    // The second home needs init first, so that its five seeded topics exist before the import.
    ASSERT_EQ(runProgram("sabeli-admin", {otherHome, "init"}).exitCode, 0);
    // Every line is accounted for and none is a failure; a second import
    // finds everything there and doubles nothing.
    r = runProgram("sabeli-admin", {otherHome, "import", home.file(QStringLiteral("all.txt"))});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // On a fresh home the export imports with the same totals as the sample load, and stderr names
    // no line of the file, so no line was refused.
    EXPECT_EQ(r.out, QStringLiteral("一共 164 条记录, 成功导入 159 条记录（新增 159 条，已有 5 条没有重复导入，0 条没有导入）\n"));
    EXPECT_FALSE(r.err.contains(QStringLiteral("all.txt:"))) << r.err.toStdString();
    r = runProgram("sabeli-admin", {otherHome, "import", home.file(QStringLiteral("all.txt"))});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // All 164 lines are found already there, so nothing is added and nothing counts as failed.
    EXPECT_EQ(r.out, QStringLiteral("一共 164 条记录, 成功导入 0 条记录（新增 0 条，已有 164 条没有重复导入，0 条没有导入）\n"));
    EXPECT_FALSE(r.err.contains(QStringLiteral("all.txt:"))) << r.err.toStdString();
    r = runProgram("sabeli-admin", {otherHome, "export", other.file(QStringLiteral("back.txt"))});
    // Exporting again from the second home gives back all 157 records.
    EXPECT_EQ(r.out, QStringLiteral("一共导出了 157 条记录\n"));
}

TEST_F(AdminAnswer, BadArgumentsAndMissingFiles) {
    ASSERT_EQ(admin({"init"}).exitCode, 0);
    // Usage errors, meaning a missing argument, an extra argument or an unknown option or scope,
    // exit with 2. A file that cannot be read or written exits with 1.
    struct Case {
        QStringList args;
        int exitCode;
    } cases[] = {
        {{"export"}, 2},
        {{"export", "x.txt", "--scope=topic"}, 2},
        {{"export", "x.txt", "--colour=red"}, 2},
        {{"import"}, 2},
        {{"ask"}, 2},
        {{"simulate", "extra"}, 2},
        {{"import", "/nonexistent/file.txt"}, 1},
        {{"export", "/nonexistent/dir/file.txt"}, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(admin(c.args).exitCode, c.exitCode) << c.args.join(' ').toStdString();
    // The message about the missing file goes to standard output and names the path.
    const auto r = admin({"import", "/nonexistent/file.txt"});
    EXPECT_TRUE(r.out.contains(QStringLiteral("/nonexistent/file.txt"))) << r.out.toStdString();
}

TEST_F(AdminAnswer, WithoutAnIndexAskAndSimulateFindNothing) {
    ASSERT_EQ(admin({"init"}).exitCode, 0);
    // No sample and no index: ask still exits 0 but prints an empty reply.
    auto r = admin({"ask", "包邮吗"});
    EXPECT_EQ(r.exitCode, 0);
    // A new home answers with the ranked engine; its threshold is the
    // default while the knowledge base has nothing to derive one from.
    EXPECT_EQ(r.out, QStringLiteral("reply: \nplain: \nengine: ranked\nconfidence: -\nthreshold: 0.950\nsure: no\n"));
    // A single empty line on stdin is one empty message; the bot's turn prints the not-found text.
    r = admin({"simulate"}, QStringLiteral("\n").toUtf8());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QStringLiteral("您说：\n ()\n\n机器人：\n没找到答案\n\n"));
    ASSERT_EQ(admin({"set", "answer", "engine", "classic"}).exitCode, 0);
    r = admin({"ask", "包邮吗"});
    // The classic engine has no confidence score or threshold, so both print as a dash.
    EXPECT_EQ(r.out, QStringLiteral("reply: \nplain: \nengine: classic\nconfidence: -\nthreshold: -\nsure: no\n"));
    r = admin({"simulate"}, QStringLiteral("\n").toUtf8());
    EXPECT_EQ(r.out, QStringLiteral("您说：\n ()\n\n机器人：\n没找到答案\n\n"));
    // With nothing to rank, candidates prints only the message header line.
    r = admin({"candidates", "包邮吗"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QStringLiteral("message: 包邮吗\n"));
}

TEST_F(AdminAnswer, TheSampleAnswersBuyers) {
    auto r = admin({"init", "--sample"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_TRUE(r.out.contains(QStringLiteral("index rebuilt"))) << r.out.toStdString();
    for (const char *engine : {"classic", "ranked"}) {
    // The same table runs under both engines; SCOPED_TRACE tags any failure with the engine in
    // use.
    SCOPED_TRACE(engine);
    ASSERT_EQ(admin({"set", "answer", "engine", engine}).exitCode, 0);
    const QString shipping = QStringLiteral("全店满59元包邮（新疆、西藏、青海、内蒙古、宁夏、甘肃除外），不满59元邮费8元。");
    // The expected reply holds a literal backslash-r backslash-n, because ask prints the stored
    // line break as escaped text on one line.
    const QString offers = QStringLiteral("本月店铺活动：\\r\\n满199减20，满399减50；");
    // replyStart and plainStart are compared as prefixes only, since the full answers are long.
    struct Case {
        QStringList args;
        QString replyStart;  // empty: no answer
        QString plainStart;
    } cases[] = {
        {{"包邮吗"}, shipping, shipping},
        {{"no"}, {}, {}},
        {{"NO"}, {}, {}},
        {{"有优惠吗"}, offers, offers},
        {{"--fontcolor", "有优惠吗"}, QStringLiteral("{\\rtf1"), offers},
        {{"--fontcolor", "包邮吗"}, QStringLiteral("{\\rtf1"), shipping},
        {{"公司团购怎么算"}, {}, {}},     // manual knowledge base only
    };
    for (const Case &c : cases) {
        r = admin(QStringList{"ask"} + c.args);
        EXPECT_EQ(r.exitCode, 0);
        const QStringList lines = r.out.split('\n');
        ASSERT_GE(lines.size(), 2) << r.out.toStdString();
        // Both labels, "reply: " and "plain: ", are seven characters long, so mid(7) leaves only
        // the value.
        const QString reply = lines[0].mid(7), plain = lines[1].mid(7);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("reply: ")));
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("plain: ")));
        if (c.replyStart.isEmpty()) {
            EXPECT_EQ(reply, QString()) << c.args.join(' ').toStdString();
            EXPECT_EQ(plain, QString());
        } else {
            EXPECT_TRUE(reply.startsWith(c.replyStart)) << c.args.join(' ').toStdString() << " -> " << reply.toStdString();
            EXPECT_TRUE(plain.startsWith(c.plainStart)) << plain.toStdString();
        }
    }
    // Outside auto-send mode the simulation also shows the manual knowledge base.
    r = admin({"simulate"}, QStringLiteral("公司团购怎么算\n").toUtf8());
    EXPECT_TRUE(r.out.contains(QStringLiteral("机器人：\n企业团购满5000元8.5折"))) << r.out.toStdString();
    r = admin({"simulate", "--auto"}, QStringLiteral("公司团购怎么算\n").toUtf8());
    EXPECT_FALSE(r.out.contains(QStringLiteral("企业团购"))) << r.out.toStdString();
    }
}

TEST_F(AdminAnswer, AskSaysHowSureTheRankedEngineIsAndCandidatesRankWithIt) {
    ASSERT_EQ(admin({"init", "--sample"}).exitCode, 0);
    // Rebuilding the ranked index reports the record count, which is the sample's 157, and the
    // threshold it derived.
    auto r = admin({"index", "rebuild"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("ranked index: 157 records; threshold "))) << r.out.toStdString();

    // One block of six lines per message; the clear question is sent, the
    // message no record answers is not, and says so.
    r = admin({"ask", "--each", "包邮吗", "你们店的猫叫什么名字"});
    ASSERT_EQ(r.exitCode, 0);
    // SkipEmptyParts drops only the trailing newline, because a line such as "reply: " is not
    // empty. Two messages give 2 × 6 = 12 lines.
    QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 12) << r.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("plain: 全店满59元包邮")));
    EXPECT_EQ(lines[2], QStringLiteral("engine: ranked"));
    // Confidence is printed with three decimals, so it reads either 0.xxx or 1.000.
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("confidence: 0.")) || lines[3] == QStringLiteral("confidence: 1.000"))
        << lines[3].toStdString();
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("threshold: ")));
    EXPECT_EQ(lines[5], QStringLiteral("sure: yes"));
    EXPECT_EQ(lines[6], QStringLiteral("reply: "));
    EXPECT_EQ(lines[7], QStringLiteral("plain: "));
    EXPECT_EQ(lines[11], QStringLiteral("sure: no"));
    // The confidence is held to the threshold: with the bar at 1 only a
    // perfect match goes out, and the reply stays empty otherwise.
    const double confidence = lines[3].mid(12).toDouble();
    ASSERT_EQ(admin({"set", "answer", "threshold", QString::number(confidence + 0.001)}).exitCode, 0);
    r = admin({"ask", "包邮吗"});
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("reply: \nplain: \n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("sure: no")));
    ASSERT_EQ(admin({"set", "answer", "threshold", ""}).exitCode, 0);

    // Candidates: rank, record id and answer; distinct answers, at most ten,
    // the manual knowledge base included, whichever engine sends.
    for (const char *engine : {"ranked", "classic"}) {
        ASSERT_EQ(admin({"set", "answer", "engine", engine}).exitCode, 0);
        // Two messages in one call; each gets its own header line followed by its ranked lines.
        r = admin({"candidates", "能便宜点吗", "包邮吗"});
        ASSERT_EQ(r.exitCode, 0);
        lines = r.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines[0], QStringLiteral("message: 能便宜点吗"));
        QStringList answers;
        int messages = 0;
        // A header line starts a new message and clears the list, so ranks and duplicates are
        // checked per message. Each other line must be rank, record id and answer separated by
        // tabs, with ranks counting up from 1.
        for (const QString &line : lines) {
            if (line.startsWith(QStringLiteral("message: "))) {
                ++messages;
                answers.clear();
                continue;
            }
            const QStringList fields = line.split('\t');
            ASSERT_EQ(fields.size(), 3) << line.toStdString();
            EXPECT_EQ(fields[0].toInt(), answers.size() + 1);
            EXPECT_GT(fields[1].toInt(), 0);
            EXPECT_FALSE(answers.contains(fields[2])) << "repeated answer " << fields[2].toStdString();
            answers << fields[2];
            EXPECT_LE(answers.size(), 10);
        }
        EXPECT_EQ(messages, 2);
        EXPECT_TRUE(r.out.contains(QStringLiteral("\t亲，这个价格已经是最低了"))) << r.out.toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("message: 包邮吗")));
    }
    // --engine picks the engine for this one call, whatever the stored setting says.
    r = admin({"candidates", "--engine=classic", "能便宜点吗"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("1\t")));

    struct Case {
        QStringList args;
    } bad[] = {{{"candidates"}}, {{"candidates", "--engine=bm25", "x"}}, {{"ask", "--engine=", "x"}},
               {{"candidates", "--colour=red", "x"}}};
    for (const Case &c : bad)
        EXPECT_EQ(admin(c.args).exitCode, 2) << c.args.join(' ').toStdString();
}

TEST_F(AdminAnswer, ImportListsTheLinesItRefusedAndShowsItsProgress) {
    ASSERT_EQ(admin({"init"}).exitCode, 0);
    const QString file = home.file(QStringLiteral("in.txt"));
    testsupport::writeAll(file, QStringLiteral("QA##0##1##有货吗##有\r\nQA##0##1##缺答案\r\nQA##7##1##q##a\r\n"
                                               "QA##1##2##包邮吗##包邮\r\n")
                                    .toUtf8());
    const auto r = admin({"import", file});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("一共 4 条记录, 成功导入 2 条记录（新增 2 条，已有 0 条没有重复导入，2 条没有导入）\n"));
    // The refusals and the detected encoding go to standard error, each refusal as file:line:
    // reason; the summary goes to standard output.
    EXPECT_TRUE(r.err.contains(QStringLiteral("UTF-8"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(file + QStringLiteral(":2: 字段不全"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(file + QStringLiteral(":3: 知识库（KU）"))) << r.err.toStdString();
    // The progress output reaches 100% on the last line and reports how many records were stored.
    EXPECT_TRUE(r.err.contains(QStringLiteral("import: 100%, line 4, 2 stored"))) << r.err.toStdString();

    // /dev/zero yields only zero bytes, and the import rejects it as not being a text file,
    // exiting with 1.
    const auto junk = admin({"import", QStringLiteral("/dev/zero")});
    EXPECT_EQ(junk.exitCode, 1);
    EXPECT_TRUE(junk.out.contains(QStringLiteral("不是文本文件"))) << junk.out.toStdString();
}

// The import killed at any moment: the knowledge base stays sound and holds
// whole batches of whole records, each exactly as its line gave it.
TEST_F(AdminAnswer, AnImportKilledAtAnyMomentLeavesWholeRecordsOnly) {
    ASSERT_EQ(admin({"init"}).exitCode, 0);
    // Six batches' worth of records makes sure several commits happen before any of the kill
    // points.
    const int records = sabeli::kImportBatchStatements * 6;
    QByteArray bytes;
    for (int i = 0; i < records; ++i)
        bytes += sabeli::toAnsi(sabeli::recordLine(0, 1, QStringLiteral("问题%1").arg(i),
                                                   QStringLiteral("答案%1\r\n第二行%1").arg(i)) +
                                QStringLiteral("\r\n"));
    const QString file = home.file(QStringLiteral("big.txt"));
    testsupport::writeAll(file, bytes);

    // The home is reused for each round, so rows from earlier killed imports remain, and every
    // check below applies to the total.
    for (const int percent : {10, 40, 70}) {
        QProcess p;
        p.start(testsupport::binPath(QStringLiteral("sabeli-admin")),
                {QStringLiteral("--home=") + home.path(), QStringLiteral("import"), file});
        ASSERT_TRUE(p.waitForStarted(10000));
        const QString mark = QStringLiteral("import: %1%").arg(percent);
        QString seen;
        // The loop reads stderr until the wanted percentage appears, the process ends, or 60
        // seconds pass with no output.
        while (!seen.contains(mark) && p.state() == QProcess::Running && p.waitForReadyRead(60000))
            seen += QString::fromUtf8(p.readAllStandardError());
        // On Unix QProcess::kill sends SIGKILL, so the program gets no chance to clean up.
        p.kill();
        p.waitForFinished(10000);

        sabeli::KnowledgeBase kb;
        ASSERT_TRUE(kb.openLocal(sabeli::localDatabasePath(home.path())));
        // SQLite's integrity_check returns a single row reading "ok" when the database is sound.
        const sabeli::RowSet check = kb.query(QStringLiteral("PRAGMA integrity_check"));
        ASSERT_EQ(check.count(), 1);
        EXPECT_EQ(check.at(0).text(u"integrity_check"), QStringLiteral("ok"));
        const sabeli::RowSet rows = kb.selectForExport(QString(), sabeli::QaScope::everything());
        // A row count that is a whole multiple of the batch size means only complete batches were
        // committed.
        EXPECT_EQ(rows.count() % sabeli::kImportBatchStatements, 0) << "killed after " << percent << "%";
        for (const sabeli::Row &row : rows) {
            // mid(2) strips the two-character prefix 问题, so "问题17" yields "17", and its answer
            // must then be exactly "答案17\r\n第二行17".
            const QString n = row.text(u"question").mid(2);
            ASSERT_EQ(row.text(u"answer"), QStringLiteral("答案%1\r\n第二行%1").arg(n));
        }
    }
}

namespace {

// Rows of both tables, for what an import really stored.
int storedRows(const QString &home) {
    // -1 when the database cannot be opened or the count query returns anything other than one
    // row.
    sabeli::KnowledgeBase kb;
    if (!kb.openLocal(sabeli::localDatabasePath(home)))
        return -1;
    const sabeli::RowSet rows =
        kb.query(QStringLiteral("select (select count(*) from t_qa) + (select count(*) from t_topic) as n"));
    return rows.count() == 1 ? rows.at(0).integer(u"n") : -1;
}

// The number the summary gives as stored ("成功导入 N 条"); -1 when it gives none.
int summaryCount(const QString &out) {
    // The pattern is static, so it is compiled once for all calls.
    static const QRegularExpression stored(QStringLiteral("成功导入 (\\d+) 条"));
    const QRegularExpressionMatch m = stored.match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QByteArray asciiLines(int count) {
    // Pure ASCII lines, which fit any encoding: asciiLines(2) gives "QA##0##1##question 0##answer
    // 0\r\n" followed by the same line for 1.
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += "QA##0##1##question " + QByteArray::number(i) + "##answer " + QByteArray::number(i) + "\r\n";
    return bytes;
}

} // namespace

// Whatever the file and however the import ends, its summary and exit code
// say what the knowledge base holds afterwards.
TEST_F(AdminAnswer, TheSummaryAndExitCodeOfAnImportAreWhatWasStored) {
    // Whole runs to the end, ReadOnlyStore makes the database file read-only first, and Interrupt
    // and Terminate send SIGINT or SIGTERM once progress reaches 10%.
    enum class Ending { Whole, ReadOnlyStore, Interrupt, Terminate };
    struct Case {
        const char *what;
        QByteArray file;
        Ending ending;
        int exitCode;
        QString say;  // on standard output or error
    } cases[] = {
        {"a lone CR before the next record's tag",
         sabeli::toAnsi(QStringLiteral("QA##0##1##问一##答一\rQA##0##1##问二##答二\r\nQA##0##1##问三##答三\r\n")), Ending::Whole,
         0, QStringLiteral("一共 3 条记录, 成功导入 3 条记录")},
        {"UTF-8 after 90 KB of ASCII",
         asciiLines(2200) + QStringLiteral("QA##0##4##有龙井吗##有，明前特级\r\n").toUtf8(), Ending::Whole, 0,
         QStringLiteral("成功导入 2201 条记录")},
        {"UTF-8 and code page 936 in one file",
         asciiLines(2200) + QStringLiteral("QA##0##4##有龙井吗##有\r\n").toUtf8() +
             sabeli::toAnsi(QStringLiteral("QA##0##4##有碧螺春吗##有\r\n")),
         Ending::Whole, 1, QStringLiteral("第 2201 行是 UTF-8，第 2202 行是代码页 936")},
        {"a read-only knowledge base", asciiLines(10), Ending::ReadOnlyStore, 1, QStringLiteral("只读")},
        {"Ctrl-C", asciiLines(sabeli::kImportBatchStatements * 60), Ending::Interrupt, 128 + SIGINT,
         QStringLiteral("导入已取消：取消前已成功导入")},
        {"SIGTERM", asciiLines(sabeli::kImportBatchStatements * 60), Ending::Terminate, 128 + SIGTERM,
         QStringLiteral("导入已取消：取消前已成功导入")},
    };
    for (const Case &c : cases) {
        testsupport::TempHome h;
        ASSERT_EQ(runProgram("sabeli-admin", {QStringLiteral("--home=") + h.path(), "init"}).exitCode, 0);
        const QString file = h.file(QStringLiteral("in.txt"));
        testsupport::writeAll(file, c.file);
        // The rows present after init, so that stored is only what this import added.
        const int before = storedRows(h.path());

        QStringList command = {testsupport::binPath(QStringLiteral("sabeli-admin")),
                               QStringLiteral("--home=") + h.path(), QStringLiteral("import"), file};
        if (c.ending == Ending::ReadOnlyStore) {
            QFile::setPermissions(sabeli::localDatabasePath(h.path()), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
            // Root ignores file permissions, so here the import is run through setpriv as nobody,
            // against whom the read-only bit takes effect.
            if (geteuid() == 0) {
                // Root writes any file: the import runs as an ordinary user.
                QFile::setPermissions(h.path(), QFileDevice::Permissions(0x7755));
                QFile::setPermissions(file, QFileDevice::Permissions(0x6444));
                command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                                      QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")} +
                          command;
            }
        }
        QProcess p;
        // start takes the argument list by reference, so it receives the list after takeFirst has
        // removed the program, which is either the binary or setpriv.
        p.start(command.takeFirst(), command);
        ASSERT_TRUE(p.waitForStarted(10000)) << c.what;
        if (c.ending == Ending::Interrupt || c.ending == Ending::Terminate) {
            // waitForReadyRead waits on the current read channel, which has to be standard error
            // for the progress lines to wake it.
            p.setReadChannel(QProcess::StandardError);  // the progress lines
            QString seen;
            while (!seen.contains(QStringLiteral("import: 10%")) && p.state() == QProcess::Running &&
                   p.waitForReadyRead(60000))
                seen += QString::fromUtf8(p.readAllStandardError());
            ::kill(pid_t(p.processId()), c.ending == Ending::Interrupt ? SIGINT : SIGTERM);
        }
        ASSERT_TRUE(p.waitForFinished(120000)) << c.what;
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.what;
        EXPECT_EQ(p.exitCode(), c.exitCode) << c.what << ": " << err.toStdString();
        EXPECT_TRUE((out + err).contains(c.say)) << c.what << ": " << out.toStdString() << err.toStdString();
        const int stored = storedRows(h.path()) - before;
        // A missing summary counts as 0, so a run that prints no count must also have stored
        // nothing.
        EXPECT_EQ(std::max(summaryCount(out), 0), stored) << c.what << ": " << out.toStdString();
        if (c.ending == Ending::Interrupt || c.ending == Ending::Terminate) {
            // Stopped after 10%, the import must have kept some rows but not all 60 batches'
            // worth.
            EXPECT_GT(stored, 0) << c.what;
            EXPECT_LT(stored, sabeli::kImportBatchStatements * 60) << c.what;
        }
    }

    // What the lone CR and the late UTF-8 stored is each line's own text.
    testsupport::TempHome h;
    ASSERT_EQ(runProgram("sabeli-admin", {QStringLiteral("--home=") + h.path(), "init"}).exitCode, 0);
    const QString file = h.file(QStringLiteral("in.txt"));
    // Only the lone-CR file and the late-UTF-8 file are imported here, into one new home.
    for (const Case &c : {cases[0], cases[1]}) {
        testsupport::writeAll(file, c.file);
        ASSERT_EQ(runProgram("sabeli-admin", {QStringLiteral("--home=") + h.path(), "import", file}).exitCode, 0);
    }
    sabeli::KnowledgeBase kb;
    ASSERT_TRUE(kb.openLocal(sabeli::localDatabasePath(h.path())));
    QStringList answers;
    // The where clause leaves out the 2200 "question N" records and keeps the three 问 records and
    // the 龙井 record, in the order of their ids.
    for (const sabeli::Row &row : kb.query(QStringLiteral("select answer from t_qa where parent <> 1 or question like '问%' order by id")))
        answers << row.text(u"answer");
    EXPECT_EQ(answers, (QStringList{QStringLiteral("答一"), QStringLiteral("答二"), QStringLiteral("答三"),
                                    QStringLiteral("有，明前特级")}));
}

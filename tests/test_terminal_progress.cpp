// The progress of a long job as a command-line program shows it: a bar
// redrawn in place on a terminal, plain lines in a log.
#include "IndexFixture.h"  // PrintTo for QString

#include "base/TerminalProgress.h"

#include <QTextStream>

#include <gtest/gtest.h>

using namespace sabeli;

namespace {

struct Shown {
    QString text;
    int redraws = 0;  // '\r' written
};

// An import of `total` bytes (0: size not known) reported every `every`
// bytes, one line and one stored record per report, then a phase that ends
// the job.
Shown import(bool terminal, qint64 total, qint64 every, qint64 reachedBytes) {
    Shown run;
    QTextStream stream(&run.text);
    TerminalProgress progress(stream, terminal);
    progress.begin(ProgressPhase::Import, total);
    qint64 reports = 0;
    for (qint64 bytes = 0; bytes <= reachedBytes; bytes += every) {
        ++reports;
        progress.advance({bytes, reports, reports});
    }
    progress.end();
    stream.flush();
    run.redraws = int(run.text.count(QLatin1Char('\r')));
    return run;
}

} // namespace

// In a log (not a terminal) a job leaves a line at each tenth of the way
// it reaches, never a carriage return; one whose size is unknown leaves none.
TEST(TerminalProgress, PlainLinesMarkEachTenthOnce) {
    struct Case {
        const char *name;
        qint64 total, every, reached;
        QStringList lines;
    };
    const Case cases[] = {
        {"to the end in steps of 5%", 1000, 50, 1000,
         {"import: 0%, line 1, 1 stored", "import: 10%, line 3, 3 stored", "import: 20%, line 5, 5 stored",
          "import: 30%, line 7, 7 stored", "import: 40%, line 9, 9 stored", "import: 50%, line 11, 11 stored",
          "import: 60%, line 13, 13 stored", "import: 70%, line 15, 15 stored", "import: 80%, line 17, 17 stored",
          "import: 90%, line 19, 19 stored", "import: 100%, line 21, 21 stored"}},
        {"stopped at a third, steps of 1%", 100, 1, 33,
         {"import: 0%, line 1, 1 stored", "import: 10%, line 11, 11 stored", "import: 20%, line 21, 21 stored",
          "import: 30%, line 31, 31 stored"}},
        {"size not known", 0, 10, 500, {}},
    };
    for (const Case &c : cases) {
        const Shown run = import(false, c.total, c.every, c.reached);
        EXPECT_EQ(run.redraws, 0) << c.name;
        EXPECT_EQ(run.text.split('\n', Qt::SkipEmptyParts), c.lines) << c.name;
    }
}

// On a terminal the bar is redrawn only when the percent moves (a job may
// report every record), ends its line when the job or the phase ends, and a
// job of unknown size still shows its counts.
TEST(TerminalProgress, TheBarRedrawsWhenThePercentMovesAndEndsItsLine) {
    const Shown bytes = import(true, 100000, 1, 100000);
    EXPECT_EQ(bytes.redraws, 101);
    EXPECT_TRUE(bytes.text.endsWith(QStringLiteral("] 100%, line 100001, 100001 stored\n"))) << bytes.text.toStdString();
    EXPECT_EQ(bytes.text.count('\n'), 1);

    const Shown unknown = import(true, 0, 100, 300);
    EXPECT_EQ(unknown.redraws, 4);
    EXPECT_TRUE(unknown.text.endsWith(QStringLiteral("line 4, 4 stored\n"))) << unknown.text.toStdString();

    QString text;
    QTextStream stream(&text);
    TerminalProgress progress(stream, true);
    progress.begin(ProgressPhase::IndexRecords, 4);
    for (int i = 1; i <= 4; ++i)
        progress.advance({i});
    progress.begin(ProgressPhase::IndexTopics, 2);
    progress.advance({1});
    progress.end();
    stream.flush();
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << text.toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("records [########################################] 100%, 4/4")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("topics  [####################                    ] 50%, 1/2")))
        << lines[1].toStdString();
}

// Knowledge base throughput: 10,000 record inserts and a full read-back of
// them (every column read by name, as the index rebuild does), on the local
// SQLite file and on a private MariaDB server started here.
//
//   bench_kb [records] [--reading]     default 10000; --reading: only the
//                                       batch insert and the reading back
//
// SQLite is measured with one statement per commit (the way single edits,
// learning and the learn dialog write) on a tenth of the records, under
// three journal settings, and with all records in one batch (the way an
// import writes).
#include "base/Sqlite.h"
#include "kb/KnowledgeBase.h"
#include "settings/SabeliApp.h"
#include "testing/MariaDbServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace sabeli;

namespace {

struct Figures {
    int records = 0;
    double insertMs = 0;
    double readMs = 0;
    int readBack = 0;
};

QString question(int i) {
    return QStringLiteral("问题 %1 的内容||关键词%2||it's 50%").arg(i).arg(i % 97);
}

QString answer(int i) {
    return QStringLiteral("回答 %1：亲，我们的宝贝都是现货，下单后 48 小时内发货，包邮到家。").arg(i).repeated(3);
}

// Every column of every row read by name through the knowledge base, as the
// index rebuild and the workspace read them.
qint64 readThroughKnowledgeBase(KnowledgeBase &kb) {
    const RowSet rows = kb.selectQuestionsForIndex();
    qint64 sum = 0;
    for (const Row &row : rows) {
        sum += row.text(u"question").size() + row.text(u"answer").size();
        sum += row.integer(u"id") + row.integer(u"parent") + row.integer(u"ku");
        sum += row.optionalText(u"rtf").value_or(QString()).size();
    }
    return sum;
}

Figures run(KnowledgeBase &kb, int records, bool batch) {
    Figures f;
    f.records = records;
    QElapsedTimer t;
    t.start();
    if (batch)
        kb.beginBatch();
    for (int i = 0; i < records; ++i)
        if (!kb.insertQuestion(question(i), answer(i), 1 + i % 5, i % 2, QString()))
            std::fprintf(stderr, "insert %d failed: %s\n", i, qPrintable(kb.lastError()));
    if (batch)
        kb.endBatch();
    f.insertMs = double(t.nsecsElapsed()) / 1e6;

    t.restart();
    if (readThroughKnowledgeBase(kb) == 0)
        std::fprintf(stderr, "nothing read\n");
    f.readMs = double(t.nsecsElapsed()) / 1e6;
    f.readBack = kb.selectQuestionsForIndex().count();
    return f;
}

// The same rows straight from SQLite: one prepared statement, each cell's
// bytes as SQLite holds them (`toText`: made into text, as any reader that
// hands text on must).
qint64 readRaw(SqliteDatabase &db, bool toText) {
    SqliteStatement stmt = db.prepare("SELECT * FROM t_qa where parent > 0");
    qint64 sum = 0;
    while (stmt.step() == SqliteStatement::Step::Row) {
        for (int c = 0; c < stmt.columnCount(); ++c) {
            const std::string_view cell = stmt.columnUtf8(c);
            sum += toText ? QString::fromUtf8(cell.data(), qsizetype(cell.size())).size() : qint64(cell.size());
        }
    }
    return sum;
}

// Reading back against raw SQLite, interleaved rounds; the median of each.
void compareReading(const QString &path, int records) {
    KnowledgeBase kb;
    kb.openLocal(path);
    SqliteDatabase db;
    if (!db.open(path.toUtf8(), SqliteDatabase::ReadOnly)) {
        std::fprintf(stderr, "cannot open %s raw\n", qPrintable(path));
        return;
    }
    constexpr int kRounds = 7;
    std::vector<double> ours, raw, rawText;
    qint64 checksum = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        checksum += readThroughKnowledgeBase(kb);
        ours.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        checksum += readRaw(db, false);
        raw.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        checksum += readRaw(db, true);
        rawText.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto range = [&](const std::vector<double> &v) {
        return QStringLiteral("%1 / %2 / %3").arg(*std::min_element(v.begin(), v.end()), 0, 'f', 1)
            .arg(median(v), 0, 'f', 1).arg(*std::max_element(v.begin(), v.end()), 0, 'f', 1);
    };
    std::printf("reading %d records back, min / median / max of %d rounds (checksum %lld):\n", records, kRounds,
                checksum);
    std::printf("  knowledge base, by column name    %s ms\n", qPrintable(range(ours)));
    std::printf("  raw SQLite, cell bytes            %s ms   (ours / raw %.2f)\n", qPrintable(range(raw)),
                median(ours) / median(raw));
    std::printf("  raw SQLite, cells made text       %s ms   (ours / raw %.2f)\n", qPrintable(range(rawText)),
                median(ours) / median(rawText));
}

void print(const char *name, const Figures &f) {
    std::printf("%-34s %6d inserts %10.1f ms (%8.1f us each)   read-back %6d rows %8.1f ms\n", name, f.records,
                f.insertMs, f.insertMs * 1000 / f.records, f.readBack, f.readMs);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? std::max(10, std::atoi(argv[1])) : 10000;
    const bool readingOnly = argc > 2 && qstrcmp(argv[2], "--reading") == 0;
    if (readingOnly) {
        QTemporaryDir dir;
        KnowledgeBase kb;
        kb.openLocal(localDatabasePath(dir.path()));
        run(kb, records, true);
        compareReading(localDatabasePath(dir.path()), records);
        return 0;
    }

    // Single writes (a learned record, an editor save) under the journal
    // settings the store could use; the store opens in the first.
    const struct {
        const char *name;
        const char *journal;
        const char *synchronous;
    } modes[] = {
        {"SQLite per statement, WAL+NORMAL", "WAL", "NORMAL"},
        {"SQLite per statement, WAL+FULL", "WAL", "FULL"},
        {"SQLite per statement, DELETE+FULL", "DELETE", "FULL"},
    };
    for (const auto &mode : modes) {
        QTemporaryDir dir;
        KnowledgeBase kb;
        if (!kb.openLocal(localDatabasePath(dir.path()))) {
            std::fprintf(stderr, "cannot open: %s\n", qPrintable(kb.openError()));
            return 1;
        }
        kb.query(QStringLiteral("PRAGMA journal_mode=%1").arg(QLatin1String(mode.journal)));
        kb.executeSql(QStringLiteral("PRAGMA synchronous=%1").arg(QLatin1String(mode.synchronous)));
        print(mode.name, run(kb, records / 10, false));
    }
    {
        QTemporaryDir dir;
        KnowledgeBase kb;
        kb.openLocal(localDatabasePath(dir.path()));
        print("SQLite, one batch", run(kb, records, true));
        compareReading(localDatabasePath(dir.path()), records);
    }

    testsupport::MariaDbServer server;
    const sabeli::Status started = server.start();
    if (!started || !server.sql(QStringLiteral("CREATE DATABASE bench"))) {
        std::fprintf(stderr, "MariaDB not measured: %s\n", qPrintable(started.reason()));
        return 0;
    }
    const QString connection = QStringLiteral("Socket=%1;Database=bench;Uid=root;Pwd=;").arg(server.socket());
    {
        KnowledgeBase kb;
        if (!kb.openServer(ServerConnection::parse(connection))) {
            std::fprintf(stderr, "cannot connect: %s\n", qPrintable(kb.openError()));
            return 1;
        }
        kb.createServerTables();
        print("MariaDB (MyISAM), per statement", run(kb, records, false));
    }
    return 0;
}

#include "text/DictionaryBuilder.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <sqlite3.h>

#include <climits>
#include <cstdio>
#include <memory>

namespace sabeli {
namespace {

struct DbCloser {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

QString sqliteError(sqlite3 *db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

bool exec(sqlite3 *db, const char *sql, QString &error) {
    char *msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK)
        return true;
    error = QString::fromUtf8(msg ? msg : "unknown error");
    sqlite3_free(msg);
    return false;
}

// One parsed line: views into the line's bytes.
struct Entry {
    QByteArray word;
    qint64 freq = 0;
    QByteArray pos;
};

// "word frequency tag", fields separated by blanks or tabs. Returns an empty
// text when the line is good, else what is wrong with it.
QString parseLine(const QByteArray &line, Entry &e) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() != 3)
        return QStringLiteral("expected \"word frequency tag\", found %1 field(s)").arg(fields.size());
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString word = utf8(fields[0]);
    if (utf8.hasError())
        return QStringLiteral("the word is not UTF-8");
    bool ok = false;
    const qint64 freq = fields[1].toLongLong(&ok);
    if (!ok || freq < 0 || freq > INT_MAX)
        return QStringLiteral("the frequency \"%1\" is not a whole number from 0 to %2")
            .arg(QString::fromUtf8(fields[1]))
            .arg(INT_MAX);
    e.word = fields[0];
    e.freq = freq;
    e.pos = fields[2];
    return QString();
}

bool writeDictionary(QFile &in, const QString &sourceName, const QString &temp, DictionaryBuildResult &r) {
    sqlite3 *raw = nullptr;
    const QByteArray tempPath = QFile::encodeName(temp);
    if (sqlite3_open_v2(tempPath.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        r.error = QStringLiteral("cannot create %1: %2").arg(temp, raw ? sqliteError(raw) : QString());
        if (raw)
            sqlite3_close_v2(raw);
        return false;
    }
    Db db(raw);
    QString error;
    if (!exec(db.get(),
              "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
              "CREATE TABLE words(wid INTEGER PRIMARY KEY, word TEXT NOT NULL, wfreq INTEGER NOT NULL);"
              "CREATE TABLE poss(wid INTEGER NOT NULL, pos TEXT NOT NULL, pfreq INTEGER NOT NULL,"
              " pid INTEGER PRIMARY KEY);"
              "BEGIN;",
              error)) {
        r.error = QStringLiteral("cannot write %1: %2").arg(temp, error);
        return false;
    }
    sqlite3_stmt *s1 = nullptr, *s2 = nullptr;
    sqlite3_prepare_v2(db.get(), "INSERT INTO words(wid, word, wfreq) VALUES(?1, ?2, ?3)", -1, &s1, nullptr);
    Stmt insWord(s1);
    sqlite3_prepare_v2(db.get(), "INSERT INTO poss(wid, pos, pfreq, pid) VALUES(?1, ?2, ?3, ?1)", -1, &s2,
                       nullptr);
    Stmt insPos(s2);
    if (!insWord || !insPos) {
        r.error = QStringLiteral("cannot write %1: %2").arg(temp, sqliteError(db.get()));
        return false;
    }

    qint64 lineNo = 0;
    Entry e;
    while (!in.atEnd()) {
        QByteArray line = in.readLine();
        ++lineNo;
        if (lineNo == 1 && line.startsWith("\xEF\xBB\xBF"))
            line.remove(0, 3);
        if (line.trimmed().isEmpty())
            continue;
        const QString problem = parseLine(line, e);
        if (!problem.isEmpty()) {
            r.error = QStringLiteral("%1:%2: %3").arg(sourceName).arg(lineNo).arg(problem);
            return false;
        }
        const qint64 wid = ++r.words;
        sqlite3_bind_int64(insWord.get(), 1, wid);
        sqlite3_bind_text(insWord.get(), 2, e.word.constData(), int(e.word.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insWord.get(), 3, e.freq);
        sqlite3_bind_int64(insPos.get(), 1, wid);
        sqlite3_bind_text(insPos.get(), 2, e.pos.constData(), int(e.pos.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insPos.get(), 3, e.freq);
        if (sqlite3_step(insWord.get()) != SQLITE_DONE || sqlite3_step(insPos.get()) != SQLITE_DONE) {
            r.error = QStringLiteral("cannot write %1: %2").arg(temp, sqliteError(db.get()));
            return false;
        }
        sqlite3_reset(insWord.get());
        sqlite3_reset(insPos.get());
    }
    if (in.error() != QFileDevice::NoError) {
        r.error = QStringLiteral("cannot read %1: %2").arg(sourceName, in.errorString());
        return false;
    }
    if (r.words == 0) {
        r.error = QStringLiteral("%1 holds no words").arg(sourceName);
        return false;
    }
    insWord.reset();
    insPos.reset();
    if (!exec(db.get(), "CREATE INDEX word ON words(word); COMMIT;", error)) {
        r.error = QStringLiteral("cannot write %1: %2").arg(temp, error);
        return false;
    }
    if (sqlite3_close(db.release()) != SQLITE_OK) {
        r.error = QStringLiteral("cannot close %1").arg(temp);
        return false;
    }
    return true;
}

} // namespace

DictionaryBuildResult buildDictionary(const QString &source, const QString &target) {
    DictionaryBuildResult r;
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly)) {
        r.error = QStringLiteral("cannot read the word list %1: %2")
                      .arg(source, QFileInfo::exists(source) ? in.errorString() : QStringLiteral("no such file"));
        return r;
    }
    const QString temp = target + QStringLiteral(".part-%1").arg(QCoreApplication::applicationPid());
    QFile::remove(temp);
    if (!writeDictionary(in, source, temp, r)) {
        QFile::remove(temp);
        r.words = 0;
        return r;
    }
    // rename(2) replaces an existing target in one step.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        r.error = QStringLiteral("cannot rename %1 to %2").arg(temp, target);
        QFile::remove(temp);
        r.words = 0;
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace sabeli

/*
 * Turns a "word frequency tag" list into a SQLite dictionary. buildDictionary opens the source and
 * hands writeDictionary a temporary name beside the target, made from the target name and the
 * process id. writeDictionary creates both tables inside one transaction, checks each line with
 * parseLine, and inserts one words row and one poss row per line; it then adds the index and
 * commits. The temporary file is renamed over the target only after everything has succeeded. Any
 * failure removes it and sets the word count back to zero.
 */
#include "text/DictionaryBuilder.h"

#include "base/Sqlite.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <climits>
#include <cstdio>

namespace sabeli {
namespace {

// Callers put the message into their own error text, so an empty one from the database becomes
// "unknown error".
bool exec(SqliteDatabase &db, const char *sql, QString &error) {
    if (db.exec(sql, &error))
        return true;
    if (error.isEmpty())
        error = QStringLiteral("unknown error");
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
    // simplified() turns tabs and runs of blanks into single spaces and trims the line ending. "中国
    // 100 ns\n" gives three fields, while a word with a blank in it gives four and is rejected.
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() != 3)
        return QStringLiteral("expected \"word frequency tag\", found %1 field(s)").arg(fields.size());
    // The decoded text only proves that the word is valid UTF-8; the raw bytes are what gets
    // stored.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString word = utf8(fields[0]);
    if (utf8.hasError())
        return QStringLiteral("the word is not UTF-8");
    bool ok = false;
    const qint64 freq = fields[1].toLongLong(&ok);
    // The frequency must fit an int: "-1", "1e3" and anything above INT_MAX are rejected.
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
    SqliteDatabase db;
    if (!db.open(QFile::encodeName(temp), SqliteDatabase::ReadWrite | SqliteDatabase::Create)) {
        r.error = QStringLiteral("cannot create %1: %2").arg(temp, db ? db.errorMessage() : QString());
        return false;
    }
    QString error;
    // Journal and syncing are off and all rows go into one transaction, since a failed build only
    // leaves a temporary file that is removed.
    if (!exec(db,
              "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
              "CREATE TABLE words(wid INTEGER PRIMARY KEY, word TEXT NOT NULL, wfreq INTEGER NOT NULL);"
              "CREATE TABLE poss(wid INTEGER NOT NULL, pos TEXT NOT NULL, pfreq INTEGER NOT NULL,"
              " pid INTEGER PRIMARY KEY);"
              "BEGIN;",
              error)) {
        r.error = QStringLiteral("cannot write %1: %2").arg(temp, error);
        return false;
    }
    SqliteStatement insWord = db.prepare("INSERT INTO words(wid, word, wfreq) VALUES(?1, ?2, ?3)");
    // ?1 fills both wid and pid, so each poss row's pid equals its word's wid.
    SqliteStatement insPos = db.prepare("INSERT INTO poss(wid, pos, pfreq, pid) VALUES(?1, ?2, ?3, ?1)");
    if (!insWord || !insPos) {
        r.error = QStringLiteral("cannot write %1: %2").arg(temp, db.errorMessage());
        return false;
    }

    qint64 lineNo = 0;
    Entry e;
    while (!in.atEnd()) {
        QByteArray line = in.readLine();
        ++lineNo;
        // A UTF-8 byte-order mark is stripped only from the first line; anywhere else it would
        // stay in the word.
        if (lineNo == 1 && line.startsWith("\xEF\xBB\xBF"))
            line.remove(0, 3);
        // Blank lines are skipped, but they are still counted, so error messages give the line's
        // real number in the file.
        if (line.trimmed().isEmpty())
            continue;
        const QString problem = parseLine(line, e);
        if (!problem.isEmpty()) {
            r.error = QStringLiteral("%1:%2: %3").arg(sourceName).arg(lineNo).arg(problem);
            return false;
        }
        // wids run from 1 in line order, and r.words counts the rows written so far.
        const qint64 wid = ++r.words;
        // `e` keeps the bound bytes until both rows are written.
        insWord.bindInt64(1, wid);
        insWord.bindUtf8(2, e.word.constData(), int(e.word.size()));
        insWord.bindInt64(3, e.freq);
        insPos.bindInt64(1, wid);
        insPos.bindUtf8(2, e.pos.constData(), int(e.pos.size()));
        insPos.bindInt64(3, e.freq);
        // If the words insert fails, the poss insert is not run and the build stops.
        if (insWord.step() != SqliteStatement::Step::Done || insPos.step() != SqliteStatement::Step::Done) {
            r.error = QStringLiteral("cannot write %1: %2").arg(temp, db.errorMessage());
            return false;
        }
        // Resetting the statements lets the next line bind new values to them.
        insWord.reset();
        insPos.reset();
    }
    if (in.error() != QFileDevice::NoError) {
        r.error = QStringLiteral("cannot read %1: %2").arg(sourceName, in.errorString());
        return false;
    }
    if (r.words == 0) {
        r.error = QStringLiteral("%1 holds no words").arg(sourceName);
        return false;
    }
    // The statements are finalized before the closing SQL runs on the same connection.
    insWord.finalize();
    insPos.finalize();
    // The index on word is built once, after all rows are in, and in the same transaction as the
    // COMMIT.
    if (!exec(db, "CREATE INDEX word ON words(word); COMMIT;", error)) {
        r.error = QStringLiteral("cannot write %1: %2").arg(temp, error);
        return false;
    }
    if (!db.close()) {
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
    // The process id in the name keeps two builds of the same target in different processes from
    // sharing a temporary file.
    const QString temp = target + QStringLiteral(".part-%1").arg(QCoreApplication::applicationPid());
    // Removes a file left behind by an earlier run of a process with the same id.
    QFile::remove(temp);
    if (!writeDictionary(in, source, temp, r)) {
        QFile::remove(temp);
        // A failed build reports no words, even if some lines had already been written.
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

// Text commands: the word dictionary of a home folder, segmenting, the index.
#include "AdminCommand.h"

#include "text/DictionaryBuilder.h"
#include "text/DictionaryStartup.h"
#include "text/Segmenter.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

QString jiebaWordList() {
    const QString env = qEnvironmentVariable("SABELI_DICT_SOURCE");
    return env.isEmpty() ? QStringLiteral("/usr/lib/python3/dist-packages/jieba/dict.txt") : env;
}

// The dictionary that the build made (build/data/dict.db beside build/bin/).
QString prebuiltDictionary() {
    // Relative to the running executable's folder, so it is found only when the program runs from
    // a bin folder beside that data folder.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../data/dict.db");
}

// Copies under a temporary name first so that an interrupted copy never
// leaves a truncated dict.db behind.
bool copyWhole(const QString &from, const QString &to, QString &error) {
    // The pid in the temporary name keeps two concurrent runs apart; a leftover temporary file is
    // removed first because QFile::copy does not overwrite an existing file.
    const QString temp = to + QStringLiteral(".part-%1").arg(QCoreApplication::applicationPid());
    QFile::remove(temp);
    if (!QFile::copy(from, temp)) {
        error = QStringLiteral("cannot copy %1 to %2").arg(from, temp);
        QFile::remove(temp);
        return false;
    }
    // On POSIX, std::rename replaces the target in one step, so dict.db is either absent or
    // complete.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(to).constData()) != 0) {
        error = QStringLiteral("cannot rename %1 to %2").arg(temp, to);
        QFile::remove(temp);
        return false;
    }
    return true;
}

bool initDictionary(admin::Context &ctx, bool) {
    const QString target = ctx.home + QStringLiteral("dict.db");
    if (QFileInfo::exists(target))
        return true;
    const QString prebuilt = prebuiltDictionary();
    // isFile rather than exists, so a folder of that name is not copied.
    if (QFileInfo(prebuilt).isFile()) {
        QString error;
        if (!copyWhole(prebuilt, target, error)) {
            ctx.err << "sabeli-admin: " << error << '\n';
            return false;
        }
        ctx.out << "created " << target << '\n';
        return true;
    }
    const sabeli::DictionaryBuildResult r = sabeli::buildDictionary(jiebaWordList(), target);
    if (!r.ok) {
        ctx.err << "sabeli-admin: cannot make the word dictionary: " << r.error << '\n';
        return false;
    }
    ctx.out << "created " << target << " (" << r.words << " words)\n";
    return true;
}

SABELI_ADMIN_INIT_STEP(30, QStringLiteral("word dictionary"), initDictionary);

// Start-up events go to standard error so that standard output holds only
// the word lists.
class StderrEvents : public sabeli::EventSink {
public:
    explicit StderrEvents(QTextStream &err) : m_err(err) {}
    void addEvent(const QString &text) override { m_err << text << '\n'; m_err.flush(); }

private:
    QTextStream &m_err;
};

// Keywords straight from the home folder's data.db.
class SqliteKeywords : public sabeli::KeywordSource {
public:
    explicit SqliteKeywords(const QString &file) {
        // The file is opened read-only; a missing file is not opened at all, leaving m_db null and
        // isOpen false, and when opening fails the handle sqlite may still have allocated is
        // closed.
        if (QFileInfo(file).isFile() &&
            sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
    }
    // sqlite3_close_v2 accepts a null handle, so a source that never opened can be destroyed too.
    ~SqliteKeywords() override { sqlite3_close_v2(m_db); }
    bool isOpen() const { return m_db != nullptr; }

    QStringList questions() override {
        // Self-learned records (parent 99999) are left out; a NULL question aborts with
        // KeywordSourceError.
        return column("SELECT QUESTION FROM t_qa WHERE PARENT <> 99999", true);
    }
    bool hasTopics() override {
        // The statement is prepared but never run: success only tells that t_topic with a KEYWORD
        // column exists.
        sqlite3_stmt *s = nullptr;
        const bool ok = sqlite3_prepare_v2(m_db, "SELECT KEYWORD FROM t_topic", -1, &s, nullptr) == SQLITE_OK;
        sqlite3_finalize(s);
        return ok;
    }
    // NULL keywords are skipped here rather than reported.
    QStringList topicKeywordTexts() override { return column("SELECT KEYWORD FROM t_topic", false); }

private:
    QStringList column(const char *sql, bool nullIsError) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) != SQLITE_OK) {
            sqlite3_finalize(s);
            throw sabeli::KeywordSourceError(sqlite3_errmsg(m_db));
        }
        QStringList values;
        int rc;
        // The loop ends on SQLITE_DONE or on an error; after finalizing, anything but DONE throws
        // with sqlite's message.
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            if (sqlite3_column_type(s, 0) == SQLITE_NULL) {
                if (nullIsError) {
                    sqlite3_finalize(s);
                    throw sabeli::KeywordSourceError("NULL question");
                }
                continue;
            }
            // The byte count is passed so the whole value is read as UTF-8, not cut at the first
            // zero byte.
            values.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)),
                                            sqlite3_column_bytes(s, 0)));
        }
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE)
            throw sabeli::KeywordSourceError(sqlite3_errmsg(m_db));
        return values;
    }

    sqlite3 *m_db = nullptr;
};

int runSegment(admin::Context &ctx) {
    QStringList args = ctx.args;
    admin::rejectUnknownOptions(args);
    if (args.size() > 1)
        throw admin::UsageError{QStringLiteral("segment takes at most one argument (quote a text with blanks)")};
    StderrEvents events(ctx.err);
    // Reads the home folder's data.db directly; if it cannot be opened, InitDictionary gets
    // nullptr and the dictionary starts without keywords.
    SqliteKeywords keywords(ctx.home + QStringLiteral("data.db"));
    sabeli::Lexicon &lexicon = sabeli::Lexicon::global();
    sabeli::InitDictionary(lexicon, keywords.isOpen() ? &keywords : nullptr, ctx.home + QStringLiteral("dict.db"),
                           events);
    if (!args.isEmpty()) {
        ctx.out << sabeli::SegmentText(args.first(), lexicon) << '\n';
        return 0;
    }
    QTextStream in(stdin);
    QString line;
    while (in.readLineInto(&line)) {
        ctx.out << sabeli::SegmentText(line, lexicon) << '\n';
    }
    return 0;
}

SABELI_ADMIN_COMMAND(QStringLiteral("segment"), QStringLiteral("[TEXT]"),
                     QStringLiteral("the word list of TEXT, or of each line of standard input, cut as the robot "
                                    "cuts it (dictionary and the seller's keywords)"),
                     runSegment);

} // namespace

#pragma once
// Helpers for the knowledge base tests: recording sinks and hand-made files.
#include "app/Interfaces.h"

#include <QString>
#include <QStringList>

#include <sqlite3.h>

namespace testsupport {

// Records messages and events in one list, in order, as "message: " and
// "event: " lines (the form sabeli-admin prints).
class Recorder : public sabeli::MessageSink, public sabeli::EventSink {
public:
    void message(const QString &text) override { lines.append(QStringLiteral("message: ") + text); }
    bool confirm(const QString &text) override {
        lines.append(QStringLiteral("confirm: ") + text);
        return false;
    }
    void addEvent(const QString &text) override { lines.append(QStringLiteral("event: ") + text); }
    QStringList lines;
};

// Runs SQL on a SQLite file directly (creating it), bypassing the store.
inline bool sqliteExec(const QString &path, const QString &sql) {
    sqlite3 *db = nullptr;
    const QByteArray file = path.toUtf8();
    if (sqlite3_open(file.constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const QByteArray text = sql.toUtf8();
    const bool ok = sqlite3_exec(db, text.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace testsupport

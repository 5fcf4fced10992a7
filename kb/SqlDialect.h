#pragma once
// The one place where statement text is adapted to the engine in use. The
// catalogue is written once; only what an engine cannot take as written is
// rewritten here. Statement text never holds outside values (those are
// parameters), so these rewrites cannot touch user data.
#include "kb/KnowledgeBase.h"

namespace sabeli {

// The statement as the engine must receive it.
//  - Memo (long text) becomes TEXT on both engines.
//  - A column declared "identity" becomes the engine's auto-increment key.
//  - SQLite cannot add a primary key to an existing table; a unique index of
//    the same name does the job (and fails once it exists).
//  - MariaDB on Linux compares table names with regard to case: T_QA is t_qa.
QString translateSql(Dialect dialect, const QString &sql);

// The LIKE pattern "%" + filter + "%", where "%" and "_" of the filter keep
// their LIKE meaning and every other character stands for itself. MariaDB
// reads backslash as LIKE's escape character (even with ESCAPE ''), so there
// it is doubled.
QString likePattern(Dialect dialect, const QString &filter);

// "column LIKE ? ESCAPE '!'": for literal search text escaped with likeLiteral.
QString likeLiteralParameter(const QString &column);
// "%" + text + "%" with "%", "_" and "!" escaped by "!".
QString likeLiteral(const QString &text);

// Text bound for the server: reduced to what the server's gbk character set
// holds, so that a character outside it never makes a statement fail.
QString toServerText(const QString &text);

} // namespace sabeli

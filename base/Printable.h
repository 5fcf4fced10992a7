#pragma once
// Texts from outside (a buyer's message, an agent reply) shown on a
// terminal, in the event list or written to the conversation log.
#include <QString>

namespace sabeli {

// The text with every control character written out, so that no outside
// text can move a terminal's cursor, clear its screen or break a log line
// into two: CR, LF and TAB as \r, \n and \t, the other C0 and C1 controls
// and DEL as \xHH. Text without control characters comes back unchanged.
QString escapeControls(const QString &text);

} // namespace sabeli

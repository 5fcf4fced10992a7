#pragma once
// The diagnostic log: each library writes to a logging category of its own
// ("sabeli.answer", "sabeli.kb", ...; see diagnosticAreas()), declared in the
// library's <Folder>Logging.h. Warnings (a fault the program lived through)
// are always written; info and debug messages only for the areas the
// diagnostic switch names. The switch is the environment variable
// SABELI_DEBUG, or the key `diagnostics` of section `setup` in sys.ini:
// "1", "all" or "*" for every area, else area names separated by commas or
// blanks ("answer,kb"). QT_LOGGING_RULES still works and has the last word.
//
// Messages go where Qt's go (standard error). Never a password, an agent key
// or a connection string with its password; what a buyer wrote only at debug
// level, which is off unless the switch is on.
#include <QString>
#include <QStringList>

namespace sabeli {

// Every area that has a category: the last part of its name.
const QStringList &diagnosticAreas();

// What a switch value turns on.
struct DiagnosticChoice {
    QStringList areas;    // known areas named (every area for "1", "all", "*")
    QStringList unknown;  // names that are no area, as written
};
DiagnosticChoice parseDiagnosticSwitch(const QString &value);

// The logging filter rules that turn on the areas of a choice; empty when
// it names none.
QString diagnosticRules(const DiagnosticChoice &choice);

// Turns on the areas named by SABELI_DEBUG together with `settingValue` (the
// seller's or administrator's `diagnostics` setting) and warns of names that
// are no area. Called by every program at start, again once the settings
// are read; each call replaces the rules of the one before.
void switchOnDiagnostics(const QString &settingValue = QString());

} // namespace sabeli

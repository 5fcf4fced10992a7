/*
 * Turns diagnostic switch values into Qt logging filter rules. parseDiagnosticSwitch maps the
 * words of a value to known areas. diagnosticRules writes one "sabeli.AREA=true" rule per area.
 * switchOnDiagnostics merges the environment variable with the setting before installing the
 * rules.
 */
#include "base/Diagnostics.h"

#include "base/BaseLogging.h"

#include <QRegularExpression>

namespace sabeli {

const QStringList &diagnosticAreas() {
    static const QStringList areas{
        QStringLiteral("base"),  QStringLiteral("platform"), QStringLiteral("settings"), QStringLiteral("kb"),
        QStringLiteral("text"),  QStringLiteral("agent"),    QStringLiteral("answer"),   QStringLiteral("chat"),
        QStringLiteral("app"),   QStringLiteral("training"), QStringLiteral("panel")};
    return areas;
}

DiagnosticChoice parseDiagnosticSwitch(const QString &value) {
    // Commas, semicolons and whitespace all separate names, and empty pieces are skipped, so "
    // answer,,kb " gives answer and kb.
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    DiagnosticChoice choice;
    for (const QString &raw : value.split(separators, Qt::SkipEmptyParts)) {
        const QString name = raw.toLower();
        // An all-areas word replaces the list with every area, so names after it add nothing new.
        if (name == QLatin1String("1") || name == QLatin1String("all") || name == QLatin1String("*")) {
            choice.areas = diagnosticAreas();
            continue;
        }
        // Zero only turns nothing on: "0,kb" still turns on kb.
        if (name == QLatin1String("0"))
            continue;
        // Names are matched lower-cased but listed as unknown as written.
        if (!diagnosticAreas().contains(name))
            choice.unknown.append(raw);
        else if (!choice.areas.contains(name))
            choice.areas.append(name);
    }
    return choice;
}

QString diagnosticRules(const DiagnosticChoice &choice) {
    QStringList rules;
    for (const QString &area : choice.areas)
        rules.append(QStringLiteral("sabeli.%1=true").arg(area));  // every message type of the category
    return rules.join(QLatin1Char('\n'));
}

void switchOnDiagnostics(const QString &settingValue) {
    // Areas from the environment come first; those from the setting are appended without
    // duplicates.
    DiagnosticChoice choice = parseDiagnosticSwitch(qEnvironmentVariable("SABELI_DEBUG"));
    const DiagnosticChoice fromSetting = parseDiagnosticSwitch(settingValue);
    for (const QString &area : fromSetting.areas)
        if (!choice.areas.contains(area))
            choice.areas.append(area);
    choice.unknown += fromSetting.unknown;
    QLoggingCategory::setFilterRules(diagnosticRules(choice));
    if (!choice.unknown.isEmpty())
        qCWarning(lcBase).noquote() << "diagnostics: no such area:" << choice.unknown.join(QLatin1Char(','))
                                    << "(areas:" << diagnosticAreas().join(QLatin1Char(',')) + QLatin1Char(')');
}

} // namespace sabeli

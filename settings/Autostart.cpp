/*
 * Writes or removes the XDG autostart entry that starts the program with the desktop session.
 * setAutostart finds the entry's path through autostartFolder and builds its text with
 * autostartEntryText, which quotes the program path and each argument through quoteExecArgument
 * and joins them with spaces on the Exec line. Quoting happens in two layers: the Exec quoting
 * rule first, then the key-file string escapes over the whole quoted text.
 */
#include "settings/Autostart.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace sabeli {

QString autostartFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty or relative XDG_CONFIG_HOME is ignored, so the folder falls back to
    // ~/.config/autostart.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

QString autostartEntryPath() {
    return autostartFolder() + QStringLiteral("/Sabeli.desktop");
}

QString quoteExecArgument(const QString &argument) {
    // Quoting rule of the Exec key: inside double quotes, '"', '`', '$' and
    // '\' are preceded by a backslash.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
            || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        // A "%" is written as "%%" so that the session does not read it as a field code.
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // The string escapes of the key file apply before the quoting rule is
    // read, so every backslash is doubled once more and line breaks, tabs
    // and carriage returns become their escapes.
    QString escaped;
    // Example: the argument a"b becomes "a\"b" after the first pass, and "a\\"b" after this one.
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case '\\': escaped += QStringLiteral("\\\\"); break;
        case '\n': escaped += QStringLiteral("\\n"); break;
        case '\r': escaped += QStringLiteral("\\r"); break;
        case '\t': escaped += QStringLiteral("\\t"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

QString autostartEntryText(const QString &programPath, const QStringList &arguments) {
    QStringList command{quoteExecArgument(programPath)};
    for (const QString &argument : arguments)
        command << quoteExecArgument(argument);
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Sabeli\n"
                          "Comment=Customer-service robot\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(command.join(QLatin1Char(' ')));
}

bool setAutostart(bool on, const QString &programPath, const QStringList &arguments) {
    const QString path = autostartEntryPath();
    // Turning autostart off when no entry exists counts as success.
    if (!on)
        return !QFile::exists(path) || QFile::remove(path);
    if (!QDir().mkpath(autostartFolder()))
        return false;
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves any earlier entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(autostartEntryText(programPath, arguments).toUtf8());
    return file.commit();
}

} // namespace sabeli

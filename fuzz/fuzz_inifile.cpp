// A private-profile file as the program reads its settings, and a write into
// it that must change one value and leave every other line as it was.
#include "FuzzSupport.h"

#include "base/CodePage.h"
#include "base/IniFile.h"

#include <QFile>

using namespace sabeli;

namespace {

QByteArray contentOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input = fuzzsupport::bytes(data, size);
    const QString path = fuzzsupport::writeScratch(QStringLiteral("settings.ini"), input);
    const IniFile ini(path);

    // The names of the file's own sections and keys, and a few usual ones.
    QStringList sections{QStringLiteral("Setup"), QStringLiteral("robot")};
    QStringList keys{QStringLiteral("home"), QStringLiteral("server")};
    for (const QByteArray &raw : input.split('\n')) {
        const QString line = fromAnsi(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.contains(QLatin1Char(']')))
            sections << line.mid(1, line.indexOf(QLatin1Char(']')) - 1).trimmed();
        else if (line.contains(QLatin1Char('=')))
            keys << line.left(line.indexOf(QLatin1Char('='))).trimmed();
        if (sections.size() + keys.size() > 16)
            break;
    }
    // A few pairs of names: each read parses the whole file again, so more
    // reads would only repeat the parse.
    for (qsizetype i = 0; i < qMin(qMax(sections.size(), keys.size()), qsizetype(6)); ++i)
        FUZZ_CHECK(ini.read(sections[i % sections.size()], keys[i % keys.size()]).size() < IniFile::kBufferChars);

    // A value written is read back, and the other values stay what they were.
    const QString section = sections.last();
    const QString key = QStringLiteral("fuzzkey");
    const QString other = keys.last();
    const QString otherBefore = ini.read(sections.first(), other);
    const QString value = QStringLiteral("值 value");
    if (!ini.write(section, key, value))
        return 0;
    if (sections.first().compare(section, Qt::CaseInsensitive) != 0 || other.compare(key, Qt::CaseInsensitive) != 0)
        FUZZ_CHECK(ini.read(sections.first(), other) == otherBefore);
    FUZZ_CHECK(ini.read(section, key) == value);
    // A second write of the same value changes nothing.
    const QByteArray once = contentOf(path);
    FUZZ_CHECK(ini.write(section, key, value));
    FUZZ_CHECK(contentOf(path) == once);
    return 0;
}

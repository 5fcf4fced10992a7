#pragma once
// Small word dictionaries for the text tests, built with the real generator.
#include "text/DictionaryBuilder.h"
#include "text/WordDictionary.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in failure messages.
#ifndef SABELI_TEST_QSTRING_PRINTER
#define SABELI_TEST_QSTRING_PRINTER
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE
#endif

namespace textfixtures {

// A dict.db holding `words` (each with frequency 5 and tag "n"), in its own
// temporary folder.
class TinyDictionary {
public:
    explicit TinyDictionary(const QStringList &words) {
        QByteArray text;
        for (const QString &w : words)
            text += w.toUtf8() + " 5 n\n";
        const QString source = m_dir.filePath(QStringLiteral("dict.txt"));
        QFile f(source);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        const sabeli::DictionaryBuildResult r = sabeli::buildDictionary(source, path());
        EXPECT_TRUE(r.ok) << r.error.toStdString();
    }
    QString path() const { return m_dir.filePath(QStringLiteral("dict.db")); }

private:
    QTemporaryDir m_dir;
};

// Opens `file` in `lexicon` and marks it ready, as the start-up unit does.
inline void openReady(sabeli::Lexicon &lexicon, const QString &file) {
    lexicon.dictionary.setFile(file);
    lexicon.dictionary.openDictionary();
    lexicon.dictionary.setReady(true);
}

// The dictionary built from jieba's full word list by scripts/data.sh.
inline QString realDictionaryPath() {
    return QStringLiteral(SABELI_BIN_DIR "/../data/dict.db");
}

} // namespace textfixtures

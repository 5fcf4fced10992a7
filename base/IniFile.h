#pragma once
// Private-profile access to an INI file, with the behaviour the rest of the
// program relies on: section and key names compared without regard to case,
// anything missing reads as the empty string, values read into a
// 1024-character buffer, and a write that touches one line only.
//
// The file is code page 936 as the program writes it, or UTF-8 (with or
// without a byte-order mark) as Linux editors save it, decided per file; a
// write keeps the file's character set, byte-order mark and line ends. CR LF,
// LF and CR alone all end a line.
#include "base/CodePage.h"

#include <QByteArray>
#include <QString>

namespace sabeli {

class IniFile {
public:
    static constexpr int kBufferChars = 1024;

    explicit IniFile(QString path) : m_path(std::move(path)) {}

    // How the file is written; a missing file is what a write creates.
    struct Format {
        bool exists = false;
        TextEncoding encoding = TextEncoding::CodePage936;
        bool byteOrderMark = false;
        QByteArray lineEnd = "\r\n";  // the file's first line end

        // "UTF-8 (byte-order mark), CR LF" and the like, for people.
        QString describe() const;
    };
    Format format() const;

    const QString &path() const { return m_path; }

    // The value of `key` in `section`, trimmed, outer quotes removed, cut to
    // 1023 characters; empty when the file, section or key is missing.
    QString read(const QString &section, const QString &key) const;

    // Writes `key=value` in `section`, creating the file (not its folder),
    // the section or the key as needed; every other line stays as it was.
    // A line break inside the value is written as backslash and n. A
    // section name no header can hold (empty, or with "]", a line break or
    // another control character in it) is refused: false, nothing written.
    bool write(const QString &section, const QString &key, const QString &value) const;

    // The form in which a key name is stored: characters that would end the
    // key or start a section ("=", "[", "]", line breaks) and "%" itself are
    // written as %XX, as are leading and trailing blanks and a leading ";".
    static QString encodeKey(const QString &key);

private:
    QString m_path;
};

} // namespace sabeli

#pragma once
// The code page 936 (GBK) boundary. Text inside the program is UTF-16; files,
// the workbench clipboard, the log and the agent server speak code page 936.
#include <QByteArray>
#include <QString>

namespace sabeli {

// UTF-16 to code page 936. Characters the code page cannot hold are dropped.
QByteArray toAnsi(const QString &text);

// Like toAnsi, but reports whether every character could be converted.
// On failure `out` holds the text converted up to the first bad character.
bool toAnsiStrict(const QString &text, QByteArray &out);

// Code page 936 to UTF-16. Byte sequences that are not code page 936 are dropped.
QString fromAnsi(const QByteArray &bytes);

// Like fromAnsi, but reports whether every byte belonged to a code page 936
// character; `out` then holds what could be read.
bool fromAnsiStrict(const QByteArray &bytes, QString &out);

// True when every character of `text` exists in code page 936.
bool fitsAnsi(const QString &text);

// Drops the characters that code page 936 cannot hold.
QString reduceToAnsi(const QString &text);

// True when `text` comes back unchanged from code page 936: a name that
// passes is carried exactly by a peer that speaks the code page.
bool roundTripsAnsi(const QString &text);

// Decodes `bytes` from the character set an HTTP header or a page names
// ("utf-8", "GBK", "gb2312", ...; case and blanks do not matter). False when
// the set is unknown here or a byte sequence does not belong to it; `out`
// then holds what could be read.
bool decodeCharset(const QByteArray &bytes, const QByteArray &charset, QString &out);

} // namespace sabeli

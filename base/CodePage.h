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

// Bytes of any Windows code page (936, 1252, 950, ..., 65001 for UTF-8) to
// UTF-16, as documents from other programs name them. Bytes the code page
// does not hold are dropped; an unknown code page is read as 936.
QString fromCodePage(int codePage, const QByteArray &bytes);

// Whether a code page uses lead and trail bytes (936, 950, 932, 949).
bool isDoubleByteCodePage(int codePage);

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

// The two character sets in which the program's text files come: its own
// (code page 936) and what Linux editors and other programs save (UTF-8).
enum class TextEncoding { CodePage936, Utf8 };

// Whether `bytes` are valid UTF-8; `text` gets them decoded either way.
bool decodeUtf8(const QByteArray &bytes, QString &text);

// The character set of bytes from a text (after any byte-order mark has been
// removed). Valid UTF-8 that holds a character of three or more bytes (Chinese,
// for one) is UTF-8; plain ASCII is code page 936 (the same either way); valid
// UTF-8 of two-byte characters only (Latin letters) is UTF-8 only when the
// bytes make no sense as code page 936. The bytes may end inside a character.
TextEncoding detectEncoding(const QByteArray &bytes);

// The UTF-8 byte-order mark.
inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

} // namespace sabeli

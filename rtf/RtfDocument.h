#pragma once
// The content of a rich-text answer as this program keeps it: paragraphs of
// runs, each run one piece of text in one character format. It holds exactly
// what the answer editor can set (typeface, size, colour, bold, italic,
// underline, paragraphs, line breaks, tabs), needs nothing beyond QtCore, and
// is what the RTF reader produces and the RTF writer takes.
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace sabeli {

// A line break inside a paragraph (RTF \line), as rich-text editors keep it.
inline constexpr char16_t kLineBreak = u'\u2028';

struct RtfCharFormat {
    QString font;        // typeface name; empty: the writer's default face
    int halfPoints = 24; // size in half-points (RTF \fs; 24 is 12 points)
    // 0xRRGGBB; nothing for the automatic colour (the reader's default).
    std::optional<quint32> colour;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const RtfCharFormat &) const = default;
};

struct RtfRun {
    QString text;
    RtfCharFormat format;

    bool operator==(const RtfRun &) const = default;
};

struct RtfParagraph {
    QList<RtfRun> runs;

    QString text() const;
    bool operator==(const RtfParagraph &) const = default;
};

class RtfDocument {
public:
    QList<RtfParagraph> paragraphs;

    // Appends text to the last paragraph (opening one when there is none),
    // joining it to the last run when the format is the same.
    void append(QStringView text, const RtfCharFormat &format);
    // Starts a new, empty paragraph after the last one.
    void newParagraph();

    // The text with `separator` between paragraphs and for each line break
    // inside one.
    QString plainText(QStringView separator = u"\n") const;

    bool operator==(const RtfDocument &) const = default;
};

} // namespace sabeli

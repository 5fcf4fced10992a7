#include "rtf/RtfDocument.h"

namespace sabeli {

QString RtfParagraph::text() const {
    QString out;
    for (const RtfRun &run : runs)
        out += run.text;
    return out;
}

void RtfDocument::append(QStringView text, const RtfCharFormat &format) {
    if (text.isEmpty())
        return;
    if (paragraphs.isEmpty())
        paragraphs.append(RtfParagraph{});
    QList<RtfRun> &runs = paragraphs.last().runs;
    if (!runs.isEmpty() && runs.last().format == format)
        runs.last().text += text;
    else
        runs.append(RtfRun{text.toString(), format});
}

void RtfDocument::newParagraph() {
    paragraphs.append(RtfParagraph{});
}

QString RtfDocument::plainText(QStringView separator) const {
    QString out;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            out += separator;
        QString text = paragraphs[i].text();
        text.replace(QChar(kLineBreak), separator.toString());
        out += text;
    }
    return out;
}

} // namespace sabeli

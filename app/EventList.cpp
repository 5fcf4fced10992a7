#include "app/EventList.h"

#include "base/Printable.h"

namespace sabeli {

void EventList::addEvent(const QString &raw, bool withTime) {
    // Lines carry buyers' and agents' texts: one event stays one line, and
    // nothing in it reaches a terminal as a control sequence.
    const QString text = escapeControls(raw);
    const QString line =
        withTime ? m_clock.now().toString(QStringLiteral("HH:mm--")) + text : text;
    m_lines.prepend(line);
    if (m_listener)
        m_listener(line);
    if (m_log)
        m_log->write(text);
}

LearnRequest learnFromEventLine(const QString *selectedLine) {
    LearnRequest request;
    if (!selectedLine) {
        request.run = true;
        return request;
    }
    const QString &line = *selectedLine;
    const qsizetype i = line.indexOf(QStringLiteral("说道"));
    if (i < 0)
        return request;
    request.run = true;
    const qsizetype j = line.indexOf(QStringLiteral(" 对"));
    // Counts below zero give nothing, as the list's own text functions do.
    auto mid = [&](qsizetype from, qsizetype count) {
        return count > 0 && from < line.size() ? line.mid(from, count) : QString();
    };
    if (j >= 0 && j < i) {
        request.buyer = mid(j + 2, i - j - 2).trimmed();
    } else {
        request.buyer = mid(7, i - 7).trimmed();
        request.question = line.mid(i + 3);
    }
    return request;
}

} // namespace sabeli

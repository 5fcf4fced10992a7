/*
 * Writes a job's progress to a text stream in one of two forms chosen at construction: a bar
 * redrawn in place on a terminal, or a plain line per tenth elsewhere. begin() closes any open bar
 * line and resets the phase, total and last shown step. advance() turns the counts into a percent
 * and passes them to the chosen form. end() closes the line.
 */
#include "base/TerminalProgress.h"

#include <QTextStream>

#include <unistd.h>

namespace sabeli {
namespace {

constexpr int kBarWidth = 40;

QString phaseName(ProgressPhase phase) {
    switch (phase) {
    case ProgressPhase::IndexRecords: return QStringLiteral("records");
    case ProgressPhase::IndexTopics: return QStringLiteral("topics");
    case ProgressPhase::Import: return QStringLiteral("import");
    case ProgressPhase::Export: return QStringLiteral("export");
    }
    // This is reached only for a value outside the phases listed in the enum.
    return QStringLiteral("work");
}

} // namespace

TerminalProgress::TerminalProgress(QTextStream &stream, bool terminal) : m_stream(stream), m_terminal(terminal) {}

bool TerminalProgress::isTerminal(int fd) {
    return isatty(fd) == 1;
}

void TerminalProgress::begin(ProgressPhase phase, qint64 total) {
    finishLine();
    m_phase = phase;
    m_total = total;
    // -1 matches no percent or tenth, so the phase's first report with a known total is shown.
    m_shown = -1;
}

void TerminalProgress::advance(const ProgressCount &count) {
    const int percent = progressPercent(count.done, m_total);
    if (m_terminal)
        drawBar(count, percent);
    else
        printLine(count, percent);
}

void TerminalProgress::drawBar(const ProgressCount &count, int percent) {
    // Without a total every report is drawn: the job reports every few
    // hundred lines then, not every record.
    if (percent >= 0 && percent == m_shown)
        return;
    m_shown = percent;
    // The carriage return moves back to the start of the line so each draw overwrites the last
    // one; names are padded to seven characters, the length of "records".
    m_stream << '\r' << phaseName(m_phase).leftJustified(7, QLatin1Char(' '));
    if (percent >= 0) {
        // For example, 37% fills 37 * 40 / 100 = 14 cells and leaves 26 blank.
        const int filled = percent * kBarWidth / 100;
        m_stream << " [" << QString(filled, QLatin1Char('#')) << QString(kBarWidth - filled, QLatin1Char(' ')) << ']';
    }
    m_stream << ' ' << detail(count, percent);
    m_stream.flush();
    m_lineOpen = true;
}

void TerminalProgress::printLine(const ProgressCount &count, int percent) {
    // A job without a known total has no tenths to mark.
    if (percent < 0 || percent / 10 == m_shown)
        return;
    // Counting in tenths, 0 to 100 percent gives at most 11 lines per phase.
    m_shown = percent / 10;
    m_stream << phaseName(m_phase) << ": " << detail(count, percent) << '\n';
    m_stream.flush();
}

QString TerminalProgress::detail(const ProgressCount &count, int percent) const {
    QString text;
    if (percent >= 0)
        text = QStringLiteral("%1%, ").arg(percent);
    if (m_phase == ProgressPhase::Import)
        return text + QStringLiteral("line %1, %2 stored").arg(count.lines).arg(count.stored);
    return text + QStringLiteral("%1/%2").arg(count.done).arg(m_total);
}

void TerminalProgress::end() {
    finishLine();
}

void TerminalProgress::finishLine() {
    // Ending the bar's line keeps the next phase or other output from being written over it.
    if (m_lineOpen) {
        m_stream << '\n';
        m_stream.flush();
    }
    m_lineOpen = false;
}

} // namespace sabeli

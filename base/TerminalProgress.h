#pragma once
// A long job's progress on a stream of a command-line program (its standard
// error): on a terminal a bar redrawn in place whenever the percent changes;
// elsewhere (a pipe, a log) a plain line per tenth of the way, so that a log
// stays short and still shows the job moving.
#include "base/Progress.h"

#include <QString>

class QTextStream;

namespace sabeli {

class TerminalProgress : public Progress {
public:
    // `terminal`: the stream is a terminal (see isTerminal).
    TerminalProgress(QTextStream &stream, bool terminal);

    // True when the file descriptor is a terminal.
    static bool isTerminal(int fd);

    void begin(ProgressPhase phase, qint64 total) override;
    void advance(const ProgressCount &count) override;
    void end() override;

private:
    void drawBar(const ProgressCount &count, int percent);
    void printLine(const ProgressCount &count, int percent);
    QString detail(const ProgressCount &count, int percent) const;
    void finishLine();

    QTextStream &m_stream;
    bool m_terminal;
    ProgressPhase m_phase = ProgressPhase::Import;
    qint64 m_total = 0;
    int m_shown = -1;     // the percent (terminal) or tenth (plain line) last shown
    bool m_lineOpen = false;
};

} // namespace sabeli

#pragma once
// How far a long job has come (an index rebuild, an import, an export), told
// to whoever shows it: the progress window, a terminal line, a test. The job
// only reports figures; the one showing them chooses the words and how often
// to redraw, so a job may report every record.
#include <QtGlobal>

#include <algorithm>

namespace sabeli {

// The phases a job reports; each shows with its own words.
enum class ProgressPhase {
    IndexRecords,  // an index rebuild adding the records
    IndexTopics,   // then the topics
    Import,        // steps are bytes of the file
    Export,        // steps are records written
};

// Where a phase stands: `done` of its steps, and what an import has read and
// stored meanwhile (its steps are bytes).
struct ProgressCount {
    qint64 done = 0;
    qint64 lines = 0;
    qint64 stored = 0;
};

class Progress {
public:
    virtual ~Progress() = default;
    // The job starts, before it reads anything: a window shows.
    virtual void start() {}
    // A phase of `total` steps (0: not known beforehand); counts start again.
    virtual void begin(ProgressPhase phase, qint64 total) = 0;
    virtual void advance(const ProgressCount &count) = 0;
    // Once, when the job ends, whole or not.
    virtual void end() = 0;
    // Asked between whole units of work: true stops the job there, and what
    // it has done so far stays whole.
    virtual bool cancelled() const { return false; }
};

// For a job nobody watches.
class NullProgress : public Progress {
public:
    void begin(ProgressPhase, qint64) override {}
    void advance(const ProgressCount &) override {}
    void end() override {}
};

// The percent of `done` in `total` steps, 0 to 100; -1 when the total is not known.
inline int progressPercent(qint64 done, qint64 total) {
    if (total <= 0)
        return -1;
    return int(std::clamp<qint64>(done, 0, total) * 100 / total);
}

} // namespace sabeli

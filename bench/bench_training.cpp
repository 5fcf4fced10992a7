// The training workspace on a large knowledge base: the time to open it,
// to select the automatic knowledge base (every record listed) and to type
// one filter character, each the median of several runs (processor time),
// drawn offscreen.
//
//   bench_training [records] [runs]     default 20000 records, 5 runs
#include "kb/KnowledgeBase.h"
#include "training/QuestionStore.h"
#include "training/TrainingRecords.h"
#include "training/ui/TrainingDialog.h"
#include "training/ui/TrainingListModel.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace sabeli;
using namespace sabeli::ui;

namespace {

struct NoIndex : RecordIndexer {
    bool addToIndex(const QString &, const QString &, const QString &) override { return true; }
};

struct NoMessages : MessageSink {
    void message(const QString &) override {}
    bool confirm(const QString &) override { return false; }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The processor time of the work, with the drawing of what changed, as the
// event loop would do it before the next input. Processor time rather than
// the clock: on a shared machine the clock also counts other programs' turns.
double timed(const std::function<void()> &work) {
    timespec start{}, end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    work();
    QApplication::processEvents();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    return double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    QTemporaryDir dir;
    KnowledgeBase kb;
    if (!kb.openLocal(dir.filePath(QStringLiteral("data.db")))) {
        std::fprintf(stderr, "cannot open the knowledge base\n");
        return 1;
    }
    kb.beginBatch();
    for (int i = 0; i < records; ++i)
        kb.insertQuestion(QStringLiteral("问题 %1 的内容||关键词%2").arg(i).arg(i % 97),
                          QStringLiteral("回答 %1：亲，我们的宝贝都是现货，下单后 48 小时内发货，包邮到家。").arg(i),
                          1 + i % 5, 0, QString());
    kb.endBatch();

    NoIndex index;
    NoMessages messages;
    std::vector<double> open, select, filter, query, read;
    int listed = 0, filtered = 0;
    for (int r = 0; r < runs; ++r) {
        TrainingDialog dlg(kb, index, messages);
        open.push_back(timed([&] {
            dlg.initialise();
            dlg.show();
        }));
        select.push_back(timed([&] { dlg.tree()->setCurrentItem(dlg.automaticRoot()); }));
        listed = dlg.model()->rowCount();
        auto *box = dlg.findChild<QLineEdit *>(QString::number(TrainingDialog::kFilterId));
        filter.push_back(timed([&] { box->setText(QStringLiteral("7")); }));
        filtered = dlg.model()->rowCount();
        // Where the time of a selection goes: the statement alone, and the rows read into records.
        query.push_back(timed([&] { kb.selectTrainingList(QString(), QaScope::base(kAutomaticBase)); }));
        read.push_back(timed([&] { readTrainingRecords(kb, QString(), QaScope::base(kAutomaticBase)); }));
    }
    std::printf("records %d, runs %d (median)\n", records, runs);
    std::printf("open the workspace     %8.1f ms\n", median(open));
    std::printf("select 自动知识库      %8.1f ms  (%d rows)\n", median(select), listed);
    std::printf("type a filter \"7\"      %8.1f ms  (%d rows)\n", median(filter), filtered);
    std::printf("  of which the query   %8.1f ms, the query and its records %8.1f ms (all rows)\n", median(query),
                median(read));
    return 0;
}

// What reading a history page by its elements costs per window and scan:
// readHistoryPage over the chat client's page of 10, 50 and 200 messages
// (the most a history keeps), each a line or two of Chinese, against the
// scan's document round trip that it follows.
//
//   build/bin/bench_history_page [--benchmark_min_time=...]
#include "chat/HistoryPage.h"
#include "testing/ChatClientLayout.h"

#include <benchmark/benchmark.h>

using namespace sabeli;
using chatlayout::HistoryEntry;

namespace {

QString page(int messages) {
    QList<HistoryEntry> entries;
    const QDateTime time(QDate(2026, 12, 16), QTime(10, 0));
    for (int i = 0; i < messages; ++i) {
        const bool buyer = i % 2 == 0;
        entries.append({HistoryEntry::Text, buyer ? QStringLiteral("买家甲") : QStringLiteral("清溪茶舍:客服1"),
                        time.addSecs(i),
                        buyer ? QStringLiteral("请问明前龙井什么时候发货？包邮吗 <急>")
                              : QStringLiteral("亲，下午4点前付款当天发货。\n全店满59元包邮。")});
    }
    return chatlayout::historyHtml(entries);
}

void readHistoryPages(benchmark::State &state) {
    const QString html = page(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(readHistoryPage(html));
    state.SetBytesProcessed(state.iterations() * html.size() * 2);
    state.counters["messages"] = double(state.range(0));
}
BENCHMARK(readHistoryPages)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

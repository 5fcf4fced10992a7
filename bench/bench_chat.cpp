// One monitoring scan (conversation windows, then the workbench) against a
// real chatsim with 1, 10 and 50 open conversations, all answered, so that
// every scan walks every window. Prints median and p99 per scan, the
// robot's CPU time per scan and its share of one core at the default tick,
// and the same for chatsim. Then one scan with a hung window.
//
//   build/bin/bench_chat [SCANS]      (default 200)
#include "chat/ChatWindowDriver.h"
#include "platform/ChatsimDesktop.h"
#include "settings/SabeliApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

using namespace sabeli;

namespace {

// CPU time of the whole process, every thread included, so the difference taken around the scan
// loop is the robot's own cost rather than wall time spent waiting on chatsim.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// utime + stime of another process, in seconds.
double processCpuSeconds(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The command name in parentheses may contain spaces, so fields are split only after the last
    // ')' (plus the following space); index 0 is then the state, and indexes 11 and 12 are utime
    // and stime in clock ticks.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

// Runs `chatsim serve` with SABELI_DESKTOP pointing into its own temporary folder, and runs
// one-shot chatsim commands against the same desktop; the server is terminated when the object
// goes.
class Chatsim {
public:
    Chatsim(const QString &bin) : m_bin(bin) {
        m_path = m_dir.path() + QStringLiteral("/desktop");
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("SABELI_DESKTOP"), m_path);
        m_server.setProcessEnvironment(m_env);
        m_server.start(m_bin, {QStringLiteral("serve")});
        m_server.waitForStarted();
        QByteArray out;
        // Stops once "serving" has appeared or after 10 s with no new output; it goes on either
        // way, without reporting a server that never came up.
        while (!out.contains("serving") && m_server.waitForReadyRead(10000))
            out += m_server.readAllStandardOutput();
    }
    ~Chatsim() {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    void run(const QStringList &args) {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(m_bin, args);
        // Waits up to 20 s per command, and the exit status is not checked.
        p.waitForFinished(20000);
    }
    const QString &path() const { return m_path; }
    qint64 pid() const { return m_server.processId(); }

private:
    QString m_bin;
    QTemporaryDir m_dir;
    QString m_path;
    QProcessEnvironment m_env;
    QProcess m_server;
};

// Nearest rank with rounding: for 200 values and p = 0.99 the index is int(0.99 × 199 + 0.5) =
// 197, the 198th smallest; p = 1.0 gives the maximum. The vector is taken by copy, so the caller's
// order is kept.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

void scanOnce(ChatWindowDriver &driver) { driver.readNextMessage(false); }

void benchConversations(const QString &bin, int conversations, int scans) {
    Chatsim sim(bin);
    const QString shop = QStringLiteral("店主");
    // Each buyer gets five questions, each followed by a seller reply, so every conversation ends
    // answered and a scan must still walk all of them.
    for (int i = 0; i < conversations; ++i) {
        const QString buyer = QStringLiteral("买家%1").arg(i);
        for (int line = 0; line < 5; ++line) {
            sim.run({QStringLiteral("say"), buyer, shop, QStringLiteral("请问第%1个问题，这件衣服有没有现货？").arg(line)});
            sim.run({QStringLiteral("seller"), buyer, shop, QStringLiteral("亲，有现货的，今天下单今天发货。")});
        }
    }
    ServedAccountList accounts;
    accounts.append({shop, 1});
    ChatsimDesktop desktop(sim.path());
    ChatWindowDriver driver(desktop, accounts);
    // The first scan is left out of the timings so that connecting and the first fill are not
    // counted.
    scanOnce(driver);  // connect and fill the mirror

    std::vector<double> ms;
    ms.reserve(size_t(scans));
    const double cpu0 = cpuSeconds();
    const double simCpu0 = processCpuSeconds(sim.pid());
    for (int i = 0; i < scans; ++i) {
        QElapsedTimer t;
        t.start();
        scanOnce(driver);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // Dividing by kDefaultTickMs gives the share of one core when scanning once per tick; for
    // example, 0.5 ms per scan at a 100 ms tick would be 0.5 %.
    const double cpuPerScanMs = (cpuSeconds() - cpu0) * 1000.0 / scans;
    const double simCpuPerScanMs = (processCpuSeconds(sim.pid()) - simCpu0) * 1000.0 / scans;
    std::printf("%3d conversations: median %7.3f ms  p99 %7.3f ms  robot CPU %6.3f ms/scan = %5.2f %% "
                "of a core at one scan per %d ms  (chatsim %6.3f ms/scan = %5.2f %%)\n",
                conversations, percentile(ms, 0.5), percentile(ms, 0.99), cpuPerScanMs,
                cpuPerScanMs / kDefaultTickMs * 100.0, kDefaultTickMs, simCpuPerScanMs,
                simCpuPerScanMs / kDefaultTickMs * 100.0);
    std::fflush(stdout);
}

// Ten answered conversations with one of them hung; the time is taken over five scans with no
// warm-up, so the first figure also includes connecting, and the maximum comes from percentile
// 1.0.
void benchHung(const QString &bin) {
    Chatsim sim(bin);
    const QString shop = QStringLiteral("店主");
    for (int i = 0; i < 10; ++i) {
        sim.run({QStringLiteral("say"), QStringLiteral("买家%1").arg(i), shop, QStringLiteral("在吗")});
        sim.run({QStringLiteral("seller"), QStringLiteral("买家%1").arg(i), shop, QStringLiteral("在的")});
    }
    sim.run({QStringLiteral("hang"), QStringLiteral("买家5"), shop, QStringLiteral("600")});
    ServedAccountList accounts;
    accounts.append({shop, 1});
    ChatsimDesktop desktop(sim.path());
    ChatWindowDriver driver(desktop, accounts);
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        scanOnce(driver);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("10 conversations, one hung: median %7.1f ms  max %7.1f ms per scan (5 scans)\n",
                percentile(ms, 0.5), percentile(ms, 1.0));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // At least 10 scans; a non-numeric argument gives 0 from atoi and therefore 10.
    const int scans = argc > 1 ? std::max(10, atoi(argv[1])) : 200;
    // chatsim must sit beside this program.
    const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/chatsim");
    if (!QFile::exists(bin)) {
        std::fprintf(stderr, "bench_chat: %s not found; build chatsim first\n", qPrintable(bin));
        return 1;
    }
    for (int n : {1, 10, 50})
        benchConversations(bin, n, scans);
    benchHung(bin);
    return 0;
}

// What an import of a whole knowledge base costs next to rebuilding its
// index, both through sabeli-admin as the seller runs them, in one run on
// the same machine: the import should cost at most three rebuilds.
//
//   bench_import [records]     default 20000
//
// Prints both times, their ratio, and whether the number of records stored
// equals the number the import reported.
#include "base/CodePage.h"
#include "kb/Exchange.h"
#include "kb/KnowledgeBase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

using namespace sabeli;

namespace {

struct Run {
    bool ok = false;
    double ms = 0;
    QString out;
};

Run admin(const QString &home, const QStringList &args) {
    Run r;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/sabeli-admin"),
            QStringList{QStringLiteral("--home=") + home} + args);
    r.ok = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    r.ms = double(t.nsecsElapsed()) / 1e6;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    return r;
}

// Records of a tea shop's size and shape: a question with keywords, an
// answer of a few sentences, spread over the seeded topics.
QByteArray exportFile(int records) {
    QByteArray bytes;
    for (int i = 0; i < records; ++i) {
        const QString question = QStringLiteral("第%1号问题：这款茶叶%2怎么泡||泡法||茶%3").arg(i).arg(i % 13).arg(i % 7);
        const QString answer = QStringLiteral("亲，第%1号答案：水温八十度左右，先温杯，投茶三克，第一泡十秒出汤。"
                                              "\r\n之后每泡延长五秒，可以冲泡五六次。")
                                   .arg(i);
        bytes += toAnsi(recordLine(i % 2, 1 + i % 5, question, answer) + QStringLiteral("\r\n"));
    }
    return bytes;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? std::max(100, std::atoi(argv[1])) : 20000;
    QTemporaryDir dir;
    const QString home = dir.path() + QLatin1Char('/');
    if (!admin(home, {QStringLiteral("init")}).ok) {
        std::fprintf(stderr, "sabeli-admin init failed\n");
        return 1;
    }
    const QString file = home + QStringLiteral("records.txt");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(exportFile(records)) < 0)
        return 1;
    out.close();

    const Run imported = admin(home, {QStringLiteral("import"), file});
    const Run rebuilt = admin(home, {QStringLiteral("index"), QStringLiteral("rebuild")});
    if (!imported.ok || !rebuilt.ok) {
        std::fprintf(stderr, "import or rebuild failed:\n%s%s", qPrintable(imported.out), qPrintable(rebuilt.out));
        return 1;
    }
    const QRegularExpressionMatch reported =
        QRegularExpression(QStringLiteral("成功导入 (\\d+) 条记录")).match(imported.out);
    KnowledgeBase kb;
    kb.openLocal(localDatabasePath(home));
    const int stored = kb.selectForExport(QString(), QaScope::everything()).count();

    const double ratio = imported.ms / rebuilt.ms;
    std::printf("sabeli-admin import of %d records   %9.1f ms\n", records, imported.ms);
    std::printf("sabeli-admin index rebuild          %9.1f ms\n", rebuilt.ms);
    std::printf("import / rebuild                    %9.2f  (at most 3: %s)\n", ratio, ratio <= 3 ? "yes" : "NO");
    std::printf("reported %s, stored %d: %s\n", qPrintable(reported.captured(1)), stored,
                reported.captured(1).toInt() == stored && stored == records ? "equal" : "DIFFERENT");
    return 0;
}

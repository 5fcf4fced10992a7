// One robot per home folder: the first start holds the home, a later one
// hands its command line over; a lock left by a process that is gone, or a
// socket file it left behind, never blocks the next start.
#include "TestSupport.h"

#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace sabeli;
using testsupport::TempHome;

namespace {

// A later start from another thread (as another process would be), while
// this thread's event loop lets the running instance answer.
SingleInstance::Claim claimFromAnotherThread(const QString &home, const QStringList &args, int handOverMs = 5000) {
    // Failed stays the answer unless the thread's claim returns. The lambda writes result by
    // reference, and result is read only after wait, once the thread has ended.
    SingleInstance::Claim result = SingleInstance::Claim::Failed;
    // The later instance is built and destroyed inside the new thread, so all its socket work
    // happens there.
    QThread *thread = QThread::create([&] {
        SingleInstance later(home);
        later.setHandOverMs(handOverMs);
        result = later.claim(args);
    });
    thread->start();
    // The running instance lives on this thread, so its server can only accept and read the
    // handover while this loop pumps events; without the loop, the later claim would time out.
    while (!thread->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    thread->wait();
    delete thread;
    return result;
}

TEST(SingleInstance, ALaterStartHandsItsArgumentsToTheRunningOne) {
    TempHome home;
    SingleInstance first(home.path());
    ASSERT_EQ(first.claim({}), SingleInstance::Claim::Primary) << first.error().toStdString();
    QList<LaterStart> received;
    QObject::connect(&first, &SingleInstance::laterStart, [&](const LaterStart &s) { received << s; });

    // The shop value holds a space and Chinese text. The running instance must receive the list
    // unchanged and read tbid and --open out of it.
    const QStringList args{QStringLiteral("--home=") + home.path(), QStringLiteral("tbid=新店 二号"),
                           QStringLiteral("--open=training")};
    EXPECT_EQ(claimFromAnotherThread(home.path(), args), SingleInstance::Claim::HandedOver);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].args, args);
    EXPECT_TRUE(received[0].hasShop);
    EXPECT_EQ(received[0].shop, QStringLiteral("新店 二号"));
    EXPECT_EQ(received[0].open, QStringLiteral("training"));

    // Asking only, without handing anything over.
    SingleInstance asking(home.path());
    // With false as the second argument, the claim only reports Busy and emits no laterStart.
    EXPECT_EQ(asking.claim(args, false), SingleInstance::Claim::Busy);
    EXPECT_EQ(received.size(), 1);
}

TEST(SingleInstance, TheHomeIsFreeAgainOnceItsInstanceIsGone) {
    TempHome home;
    {
        SingleInstance first(home.path());
        ASSERT_EQ(first.claim({}), SingleInstance::Claim::Primary);
    }
    // A process that was killed leaves its socket file; the system dropped
    // its lock with it.
    testsupport::writeAll(SingleInstance::socketPath(home.path()), "left behind");
    // The inner scope already destroyed first, which freed the lock. The next claim must replace
    // the plain file at the socket path without error and then really listen, as the handover
    // proves.
    SingleInstance next(home.path());
    ASSERT_EQ(next.claim({}), SingleInstance::Claim::Primary) << next.error().toStdString();
    EXPECT_TRUE(next.error().isEmpty()) << next.error().toStdString();
    int handed = 0;
    QObject::connect(&next, &SingleInstance::laterStart, [&](const LaterStart &) { ++handed; });
    EXPECT_EQ(claimFromAnotherThread(home.path(), {QStringLiteral("tbid=x")}), SingleInstance::Claim::HandedOver);
    EXPECT_EQ(handed, 1);
}

TEST(SingleInstance, AHolderThatDoesNotAnswerIsReportedNotJoined) {
    TempHome home;
    // Another process holds the home but listens nowhere.
    const int fd = ::open(QFile::encodeName(SingleInstance::lockPath(home.path())).constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // flock locks belong to the open file, so this lock blocks the claim's own open of the same
    // path even within one process. The claim then fails after its 300 ms wait, and it succeeds
    // once close drops the lock.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    SingleInstance later(home.path());
    later.setHandOverMs(300);
    EXPECT_EQ(later.claim({QStringLiteral("tbid=x")}), SingleInstance::Claim::Failed);
    EXPECT_TRUE(later.error().contains(QStringLiteral("does not answer"))) << later.error().toStdString();
    ::close(fd);
    EXPECT_EQ(later.claim({}), SingleInstance::Claim::Primary);
}

TEST(SingleInstance, AHomeWithALongPathStillListens) {
    TempHome home;
    // Even for a home 120 characters deeper, the socket path must fit in 107 bytes and still
    // differ from the parent home's socket path.
    const QString deep = home.path() + QString(120, QLatin1Char('d')) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(deep));
    EXPECT_LE(QFile::encodeName(SingleInstance::socketPath(deep)).size(), 107);
    EXPECT_NE(SingleInstance::socketPath(deep), SingleInstance::socketPath(home.path()));
    SingleInstance first(deep);
    ASSERT_EQ(first.claim({}), SingleInstance::Claim::Primary);
    EXPECT_TRUE(first.error().isEmpty()) << first.error().toStdString();
    int handed = 0;
    QObject::connect(&first, &SingleInstance::laterStart, [&](const LaterStart &) { ++handed; });
    EXPECT_EQ(claimFromAnotherThread(deep, {}), SingleInstance::Claim::HandedOver);
    EXPECT_EQ(handed, 1);
}

TEST(SingleInstance, AnOversizedMessageIsRefused) {
    TempHome home;
    SingleInstance first(home.path());
    ASSERT_EQ(first.claim({}), SingleInstance::Claim::Primary);
    int handed = 0;
    QObject::connect(&first, &SingleInstance::laterStart, [&](const LaterStart &) { ++handed; });
    // A single argument of kMaxMessageBytes one-byte characters makes the message at least that
    // long. The running instance must refuse it, so the claim fails within one second and
    // laterStart never fires.
    const QStringList huge{QString(SingleInstance::kMaxMessageBytes, QLatin1Char('x'))};
    EXPECT_EQ(claimFromAnotherThread(home.path(), huge, 1000), SingleInstance::Claim::Failed);
    EXPECT_EQ(handed, 0);
}

TEST(SingleInstance, WhatALaterStartAsksFor) {
    struct Case {
        QStringList args;
        bool hasShop;
        QString shop;
        QString open;
    } cases[] = {
        {{}, false, {}, {}},
        {{QStringLiteral("tbid=abc")}, true, QStringLiteral("abc"), {}},
        {{QStringLiteral("TBID=abc")}, true, QStringLiteral("abc"), {}},
        {{QStringLiteral("Tbid=abc")}, false, {}, {}},
        // The launcher's empty argument names no account.
        {{QStringLiteral("tbid=")}, false, {}, {}},
        {{QStringLiteral("--home=/h"), QStringLiteral("--open=settings"), QStringLiteral("tbid=s")}, true,
         QStringLiteral("s"), QStringLiteral("settings")},
        {{QStringLiteral("--open=simulation")}, false, {}, QStringLiteral("simulation")},
    };
    // Only lowercase or all-caps tbid names a shop, and an empty value names none. --open is read
    // wherever it stands, and --home affects neither.
    for (const Case &c : cases) {
        const LaterStart s = LaterStart::fromArguments(c.args);
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(s.hasShop, c.hasShop);
        if (c.hasShop)
            EXPECT_EQ(s.shop, c.shop);
        EXPECT_EQ(s.open, c.open);
    }
}

} // namespace

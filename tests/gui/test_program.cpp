/*
 * Runs the built program as a separate process and checks what its start-up leaves behind. The
 * fixture's start is given settings text with a title label and agent addresses. The child is then
 * started with a home folder, a screenshot path and a shop account. The test checks the saved
 * picture's size, the title recorded in the settings, a start line in the day's log, and that the
 * command-line account is not stored.
 */
#include "GuiSupport.h"

#include "widgets/DialogUnits.h"

#include <QDate>
#include <QImage>
#include <QProcess>

using namespace sabeli;

namespace {
struct ProgramFixture : guitest::HomeFixture {};
}

TEST_F(ProgramFixture, ScreenshotRunsTheStartUpAndSavesTheMainWindow) {
    start(QStringLiteral("[deploy]\r\ntitlelabel=演示\r\n[agent]\r\nagenturl=http://127.0.0.1:9/robot\r\nagenturl2=http://127.0.0.1:9/robot\r\n"));
    const QString png = home.file(QStringLiteral("main.png"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child build and paint its windows without a display.
    // SABELI_HOME is removed so the test's own environment cannot supply a home; the child gets
    // its home only from --home.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("SABELI_HOME"));
    p.setProcessEnvironment(env);
    p.start(testsupport::binPath(QStringLiteral("sabeli")),
            {QStringLiteral("--home=") + home.path(), QStringLiteral("--screenshot=") + png,
             QStringLiteral("tbid=小店")});
    // waitForFinished returns false after 60 seconds without an exit. The assertion then stops the
    // test; otherwise a non-zero exit prints the child's stderr.
    ASSERT_TRUE(p.waitForFinished(60000)) << "sabeli did not end";
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    // Dividing by the device pixel ratio compares logical pixels, so the check does not depend on
    // screen scaling. The 562 by 342 dialog units are converted with DialogUnits' default font.
    EXPECT_EQ(image.size() / image.devicePixelRatio(), ui::DialogUnits().size(562, 342));
    // The start-up ran: the title is recorded and the log opened, with the
    // shop account from the command line.
    EXPECT_EQ(stored("setup", "title"), QStringLiteral("霁朗智能客服机器人 - 6.3.0.3 [演示]"));
    // QString::arg on an int adds no zero padding, so month 3 and day 7 give the name part "-3-7".
    const QString log = home.file(QStringLiteral("log/chatlog-%1-%2-%3.txt")
                                      .arg(QDate::currentDate().year())
                                      .arg(QDate::currentDate().month())
                                      .arg(QDate::currentDate().day()));
    // The log is read as raw bytes and decoded with fromAnsi; the start line must end in CRLF.
    EXPECT_TRUE(fromAnsi(testsupport::readAll(log)).contains(QStringLiteral(" : 机器人启动\r\n")));
    EXPECT_EQ(stored("setup", "tbid"), QString()) << "the argument is not written back";
}

#pragma once
// A started main window over a temporary home: the robot's session with no
// chat client, an agent server that says it is running, and recorders for
// the message boxes and the commands that leave the window.
#include "GuiSupport.h"

#include "app/RobotSession.h"
#include "app/ui/SabeliDialog.h"
#include "testing/ModelDesktop.h"
#include "testing/RecordingSinks.h"

#include <memory>

namespace guitest {

struct WindowFixture : HomeFixture {
    testsupport::RecordingMessages messages;
    QStringList calls;
    sabeli::ModelDesktop desktop;
    std::unique_ptr<sabeli::RobotSession> session;
    std::unique_ptr<sabeli::ui::SabeliDialog> dlg;

    void TearDown() override {
        dlg.reset();
        session.reset();
        HomeFixture::TearDown();
    }

    sabeli::SabeliApp &robot() { return session->app(); }

    sabeli::ui::SabeliDialog::Services services() {
        sabeli::ui::SabeliDialog::Services s;
        s.runTraining = [this] { calls << "training"; };
        s.openSimulation = [this] { calls << "simulation"; };
        s.runLearnDialog = [this](const QString &b, const QString &q) { calls << "learn " + b + "|" + q; };
        s.openUrl = [this](const QString &a) { calls << "open " + a; };
        return s;
    }

    // Writes sys.ini, starts the session and the window; the result of the
    // window's initialisation.
    bool open(const QString &ini, const QStringList &args = {}) {
        dlg.reset();
        session.reset();
        writeIni(ini);
        sabeli::RobotSession::Environment env;
        env.desktop = &desktop;
        env.messages = &messages;
        env.fetch = [](const QString &) { return QStringLiteral("running"); };
        env.launchUpdater = [this] { calls << "updater"; };
        session = std::make_unique<sabeli::RobotSession>(env);
        session->loadSettings(home.path(), args);
        dlg = std::make_unique<sabeli::ui::SabeliDialog>(*session, messages, services());
        return dlg->initialise();
    }
};

} // namespace guitest

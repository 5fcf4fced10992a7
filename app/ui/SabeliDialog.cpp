/*
 * Runs the robot's main window. The constructor builds the controls and mirrors the session's
 * event list, and `initialise` hands the window to `runMainWindowStartup`, which calls back into
 * the private `MainWindowHost` steps. The banner strip's `pageLoaded` fills the four support link
 * buttons through `applyBannerPage`, and every address opened from the banner or a link passes
 * `isOpenableAddress` first. Esc and the close box never end the robot. Only `end` does: it stops
 * monitoring if start-up ran, hides the tray icon and closes the dialog with a result code.
 */
#include "app/ui/SabeliDialog.h"

#include "app/EventList.h"
#include "app/RobotSession.h"
#include "app/StartupChecks.h"
#include "app/SupportLinks.h"
#include "app/ui/AboutDialog.h"
#include "app/ui/BannerStrip.h"
#include "base/CommandLine.h"
#include "settings/SabeliApp.h"
#include "settings/ui/SettingsGrid.h"
#include "settings/ui/SetupDialog.h"
#include "widgets/DialogKeys.h"
#include "widgets/DialogBuilder.h"
#include "widgets/Icons.h"
#include "widgets/ListTips.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

namespace sabeli::ui {

// Each pass takes one `--open` value. The loop stops at the first name not in `kOpenableWindows`,
// so for "--open=training --open=foo --open=settings" names is [training], unknown is "foo", and
// the third option is never taken by this loop.
OpenedWindows takeOpenedWindows(QStringList &args) {
    OpenedWindows opened;
    while (const std::optional<QString> name = takeOption(args, QStringLiteral("--open"))) {
        if (!kOpenableWindows.contains(*name)) {
            opened.unknown = *name;
            break;
        }
        opened.names << *name;
    }
    return opened;
}

SabeliDialog::SabeliDialog(RobotSession &session, MessageSink &messages, Services services, QWidget *parent)
    : QDialog(parent),
      m_session(session),
      m_messages(messages),
      m_services(std::move(services)),
      m_saver(session.app(), QCoreApplication::applicationFilePath()) {
    setProperty("dialogId", kDialogId);
    setWindowTitle(QStringLiteral("霁朗淘宝自动客服（萨贝利 1.0）"));
    setWindowIcon(programIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(dialogFont());
    createControls();
    // The session's event list is shown here, newest line on top.
    for (const QString &line : m_session.events().lines())
        m_events->addItem(line);
    m_session.events().setListener([this](const QString &line) { m_events->insertItem(0, line); });
}

SabeliDialog::~SabeliDialog() {
    // The listener captures `this`, so it is cleared before the window goes away.
    m_session.events().setListener(nullptr);
    // Monitoring is stopped only if `initialiseSession` got as far as starting the session.
    if (m_started)
        m_session.stopMonitoring();
    if (m_tray)
        m_tray->hide();
}

void SabeliDialog::createControls() {
    // Enter never presses a button of the main window (ButtonKey::None): it
    // would end the robot with a stray key.
    DialogBuilder b(this);
    // 562 by 342 dialog units, the same units as every builder rectangle below.
    setFixedSize(b.units().size(562, 342));

    m_events = b.control<QListWidget>(kEventListId, {7, 42, 362, 292});
    m_events->setSortingEnabled(false);
    m_events->setUniformItemSizes(true);
    showCutLinesAsTooltips(m_events);
    connect(m_events, &QListWidget::itemDoubleClicked, this, [this] { onEventListDoubleClick(); });
    // The learn dialog without a line: from the list's own menu.
    auto *learnEmpty = new QAction(QStringLiteral("学习新问答..."), m_events);
    connect(learnEmpty, &QAction::triggered, this, &SabeliDialog::onLearnWithoutLine);
    m_events->addAction(learnEmpty);
    m_events->setContextMenuPolicy(Qt::ActionsContextMenu);

    m_placeholder = b.control<QLabel>(kPlaceholderId, {376, 42, 179, 184});
    m_placeholder->hide();

    b.make<QGroupBox>({376, 230, 179, 66}, QStringLiteral("技术支持"));
    const QStringList captions{QStringLiteral("客服旺旺："), QStringLiteral("客服QQ："),
                               QStringLiteral("在线交流："), QStringLiteral("视频教程：")};
    // Four rows, 13 units apart from 242: row 3 sits at 281. Each button starts with no text.
    for (int n = 0; n < 4; ++n) {
        const int top = 242 + 13 * n;
        b.label(captions[n], {384, top, 44, 10})->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        QPushButton *link = b.button(kLinkIds[n], QString(), {430, top, 119, 10}, ButtonKey::None);
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(QStringLiteral(
            "QPushButton { color: rgb(0,0,238); text-decoration: underline; text-align: left;"
            " border: none; padding: 0; }"));
        // The address is read at click time from the button's "address" property, which
        // `applyBannerPage` sets. Before a banner arrives it is an empty string.
        connect(link, &QPushButton::clicked, this,
                [this, link] { openAddress(link->property("address").toString()); });
        m_links[n] = link;
    }

    m_training = b.button(kTrainingId, QStringLiteral("培训客服"), {376, 302, 86, 16}, this, &SabeliDialog::onTraining,
                          ButtonKey::None);
    m_training->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    m_exit = b.button(kExitId, QStringLiteral("退出"), {469, 302, 86, 16}, this, &SabeliDialog::onExitButton,
                      ButtonKey::None);
    m_exit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));

    // Hidden until `initialiseSession` shows it when the session offers an update.
    m_update = b.button(kUpdateId, QStringLiteral("发现新版本，点击在线升级"), {376, 322, 179, 12}, ButtonKey::None);
    m_update->setFlat(true);
    m_update->setStyleSheet(QStringLiteral("QPushButton { color: rgb(255,0,0); border: none; }"));
    m_update->hide();
    connect(m_update, &QPushButton::clicked, this, &SabeliDialog::onUpdateButton);

    m_banner = new BannerStrip(this);
    // Placed in pixels, not in the builder's dialog units.
    m_banner->setGeometry(10, 6, 820, 55);
    connect(m_banner, &BannerStrip::pageLoaded, this, &SabeliDialog::applyBannerPage);
    connect(m_banner, &BannerStrip::linkOpenRequested, this, &SabeliDialog::openAddress);

    // No system menu on this desktop: the about box is on the tray menu and
    // on the window's own context menu.
    m_aboutAction = new QAction(QStringLiteral("关于萨贝利(&A)..."), this);
    connect(m_aboutAction, &QAction::triggered, this, &SabeliDialog::showAbout);
    addAction(m_aboutAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

// `runMainWindowStartup` decides the order of the `MainWindowHost` steps below. It returns false
// when the program is to end at once.
bool SabeliDialog::initialise() {
    return runMainWindowStartup(m_session.app(), *this);
}

void SabeliDialog::addEvent(const QString &text, bool withTime) {
    m_session.events().addEvent(text, withTime);
}

bool SabeliDialog::monitoring() const {
    // True only after start-up has run and while the session's loop is still running.
    return m_started && m_session.loop().isRunning();
}

// ---- initialisation steps ----

void SabeliDialog::runAccountDialog() {
    if (!m_interactive)
        return;
    SetupDialog dialog(m_session.app(), m_messages, this);
    dialog.exec();
}

bool SabeliDialog::initialiseSession() {
    // The probe ends after start-up: a switch to the fallback address brings
    // the banner from there, as it would have come had start-up waited.
    m_session.setProbeListener([this](bool kept) {
        if (!kept && m_started)
            loadBanner(AgentClient(agentSiteFor(m_session.app()), nullptr, nullptr).bannerUrl());
    });
    const bool goOn = m_session.initialise();
    // The update button's visibility is set before the early return, so it reflects the session
    // either way.
    m_update->setVisible(m_session.updateOffered());
    if (!goOn) {
        // `m_started` is still false here, so `end` does not stop monitoring.
        end(QDialog::Accepted);
        return false;
    }
    m_started = true;
    return true;
}

void SabeliDialog::createAnswerPanel() {
    if (m_services.createAnswerPanel)
        m_services.createAnswerPanel(this);
}

void SabeliDialog::startMonitoring() {
    m_session.startMonitoring();
}

void SabeliDialog::loadBanner(const QString &address) {
    m_banner->load(address);
}

void SabeliDialog::showTitle(const QString &title) {
    setWindowTitle(title);
}

void SabeliDialog::addTrayIcon(const QString &tip) {
    m_trayMenu = new QMenu(this);
    QAction *training = m_trayMenu->addAction(QStringLiteral("培训客服(&T)"));
    connect(training, &QAction::triggered, this, &SabeliDialog::onTraining);
    QAction *show = m_trayMenu->addAction(QStringLiteral("显示窗口(&S)"));
    connect(show, &QAction::triggered, this, &SabeliDialog::onTrayShow);
    // The same about action is also in the window's context menu, so both menus show one action.
    m_trayMenu->addAction(m_aboutAction);
    m_trayMenu->addSeparator();
    QAction *exit = m_trayMenu->addAction(QStringLiteral("退出(&X)"));
    connect(exit, &QAction::triggered, this, &SabeliDialog::onTrayExit);

    m_tray = new QSystemTrayIcon(programIcon(), this);
    m_tray->setToolTip(tip);
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick)
            onTrayShow();
    });
    // Without a tray the robot runs on without the icon.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_tray->show();
}

void SabeliDialog::buildSettingsGrid() {
    m_grid = new SettingsGrid(this);
    // The grid takes the hidden placeholder's rectangle in the window.
    m_grid->setGeometry(m_placeholder->geometry());
    m_grid->build(settingsRows(m_session.app()));
    m_grid->show();
    connect(m_grid, &SettingsGrid::propertyChanged, this,
            [this](const QString &name, const QString &value) {
                m_saver.apply(name, value);
                // The row shows the value kept, which a typed value outside
                // the range or with trailing letters is not.
                m_grid->showText(name, settingText(m_session.app(), name));
            });
}

// ---- commands ----

void SabeliDialog::end(int result) {
    if (m_started)
        m_session.stopMonitoring();
    if (m_tray)
        m_tray->hide();
    done(result);
}

// The exit button ends with `Rejected`, the tray's exit with `Accepted`.
void SabeliDialog::onExitButton() {
    end(QDialog::Rejected);
}

void SabeliDialog::onTrayExit() {
    end(QDialog::Accepted);
}

void SabeliDialog::onTraining() {
    if (m_services.runTraining)
        m_services.runTraining();
}

void SabeliDialog::onUpdateButton() {
    // Only an update the session accepts ends the window.
    if (m_session.updateButton())
        end(QDialog::Accepted);
}

void SabeliDialog::onEventListDoubleClick() {
    QListWidgetItem *current = m_events->currentItem();
    const QString line = current ? current->text() : QString();
    // The line is passed only if the current item is also selected. Otherwise the request is built
    // as for the empty learn dialog.
    const bool selected = current && current->isSelected();
    const LearnRequest request = learnFromEventLine(selected ? &line : nullptr);
    // Nothing opens when the request says not to run or no learn dialog was plugged in.
    if (request.run && m_services.runLearnDialog)
        m_services.runLearnDialog(request.buyer, request.question);
}

void SabeliDialog::onLearnWithoutLine() {
    const LearnRequest request = learnFromEventLine(nullptr);
    if (request.run && m_services.runLearnDialog)
        m_services.runLearnDialog(request.buyer, request.question);
}

void SabeliDialog::onTrayShow() {
    bringToFront();
}

void SabeliDialog::bringToFront() {
    showNormal();
    raise();
    activateWindow();
}

void SabeliDialog::stepAside() {
    // With a tray the window hides. Without one it is minimised, and only if it is visible and not
    // already minimised.
    if (trayShown()) {
        if (isVisible())
            hide();
    } else if (isVisible() && !isMinimized()) {
        showMinimized();
    }
}

bool SabeliDialog::openWindow(const QString &name) {
    // Each known name returns true even when its service was left empty.
    if (name == kOpenTraining) {
        onTraining();
    } else if (name == kOpenSimulation) {
        if (m_services.openSimulation)
            m_services.openSimulation();
    } else if (name == kOpenSettings) {
        bringToFront();
        // The settings grid exists only after `buildSettingsGrid` has run.
        if (m_grid)
            m_grid->tree()->setFocus();
    } else {
        return false;
    }
    return true;
}

void SabeliDialog::showAbout() {
    // Modal: the main window waits until the box closes.
    AboutDialog about(this);
    about.exec();
}

void SabeliDialog::applyBannerPage(const QString &address, const QString &source) {
    // Pages loaded from other addresses, for example after a redirect, leave the link buttons as
    // they are.
    if (!isBannerAddress(address))
        return;
    const BannerLinks links = readBannerFields(source);
    for (int n = 0; n < 4; ++n) {
        // Each button's caption, click address and tip all come from the same banner field.
        m_links[n]->setText(links[n].caption);
        m_links[n]->setProperty("address", links[n].address);
        m_links[n]->setToolTip(links[n].address);
    }
    emit bannerApplied();
}

void SabeliDialog::openAddress(const QString &address) {
    // Every open passes this check, whether it comes from a link button or a banner anchor.
    if (!isOpenableAddress(address))
        return;
    if (m_services.openUrl)
        m_services.openUrl(address);
    else
        QDesktopServices::openUrl(QUrl(address.trimmed()));
}

// ---- window behaviour ----

bool SabeliDialog::trayShown() const {
    return m_tray && m_tray->isVisible();
}

void SabeliDialog::reject() {
    // The cancel command (Esc, the close box) does nothing: only "退出" and
    // the tray's "退出(&X)" end the robot.
}

void SabeliDialog::keyPressEvent(QKeyEvent *event) {
    // Keys that `swallowDialogKey` takes never reach the dialog's own handling, such as Enter
    // pressing a button.
    if (!swallowDialogKey(event))
        QDialog::keyPressEvent(event);
}

void SabeliDialog::closeEvent(QCloseEvent *event) {
    // Ignoring the event keeps the dialog open. Only `end` closes it.
    event->ignore();
    // With a tray the window goes there; without one, hiding would leave
    // no way back to it, so it is only minimised.
    if (trayShown())
        hide();
    else
        showMinimized();
}

void SabeliDialog::changeEvent(QEvent *event) {
    QDialog::changeEvent(event);
    // Hiding is deferred to the event loop instead of being done inside the state change. It
    // happens only when a tray icon is shown, so the window stays reachable.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && trayShown())
        QTimer::singleShot(0, this, [this] { hide(); });
}

} // namespace sabeli::ui

#pragma once
// The application-wide state: home folder, shop account, agent addresses,
// switches, deployment texts and the served-account list.
#include "base/IniFile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sabeli {

inline constexpr const char *kVersion = "6.3.0.3";
inline constexpr const char *kDefaultAgentUrl = "http://127.0.0.1/robot";
inline constexpr const char *kDefaultAgentUrl2 = "http://127.0.0.1:8080/robot";
inline constexpr const char *kDefaultAuthUrl = "http://container.open.taobao.com";
inline constexpr const char *kDefaultTradeUrl = "http://trade.taobao.com";

// The monitoring loop's period in milliseconds (section `setup`, key `tick`).
// The bounds keep a hostile or mistyped value from spinning the robot against
// the chat client or leaving buyers unanswered for minutes.
inline constexpr int kDefaultTickMs = 2000;
inline constexpr int kMinTickMs = 50;
inline constexpr int kMaxTickMs = 60000;

// The reply delay in seconds (section `setup`, key `delay`). Beyond ten
// minutes the buyer has long gone, and a larger number would overflow the
// timer that waits it out.
inline constexpr int kMaxDelaySeconds = 600;

// Section `answer`: which engine answers (`engine`: "ranked" or "classic";
// anything else is the ranked one) and how sure the ranked one must be to
// send by itself (`threshold`, 0 to 1; empty or not a number: derived from
// the knowledge base).
inline const QString kAnswerSection = QStringLiteral("answer");
inline const QString kEngineKey = QStringLiteral("engine");
inline const QString kThresholdKey = QStringLiteral("threshold");
inline const QString kRankedEngine = QStringLiteral("ranked");
inline const QString kClassicEngine = QStringLiteral("classic");

// One seller account the robot watches. For a sub-account the name is the
// shop account, a colon and the sub-account name.
struct ServedAccount {
    QString name;
    int autoSend = 0;  // 1: answered automatically; anything else: assisted

    void load(const IniFile &ini);
    bool save(const IniFile &ini) const;
};

class ServedAccountList {
public:
    void clear() { m_items.clear(); m_next = 0; }
    void append(const ServedAccount &account) { m_items.append(account); }
    const QList<ServedAccount> &items() const { return m_items; }
    qsizetype size() const { return m_items.size(); }

    bool contains(const QString &name) const;
    // True when `name` is one of the shop's own accounts: a served account,
    // the shop account of one, or another sub-account of that shop ("SHOP:…").
    // A conversation with such a buyer is the shop talking to itself, and
    // the robot never answers it.
    bool isShopsOwn(const QString &name) const;
    int autoSend(const QString &name) const;
    // Sets the switch of the first entry with this name; false when absent.
    bool setAutoSend(const QString &name, int value);
    // The entries one after another, starting again at the first after the last.
    const ServedAccount *nextInRotation();

private:
    QList<ServedAccount> m_items;
    qsizetype m_next = 0;
};

// Values that only deployment supplies: section `deploy` of sys.ini.
struct DeploymentValues {
    QString help;
    QStringList replies;
    bool randomReplies = false;
    QString panelText;
    QStringList subAccounts;
    QString titleLabel;
    QString latest;
    QString appKey;
    QString sellerId;
    QString authUrl;   // open platform, no trailing "/"
    QString tradeUrl;  // trade site, no trailing "/"
    QString dbPassword;
    QString server;

    void load(const IniFile &ini);
};

// What decides the home folder.
struct HomeSources {
    QString option;        // value of `--home=DIR`, empty when not given
    QString environment;   // SABELI_HOME
    QString programDir;
    bool programDirWritable = true;
    bool installedTree = false;  // the program belongs to an installed tree
    QString xdgDataHome;   // XDG_DATA_HOME as set
    QString userHome;      // the user's home folder
};

// The areas of the diagnostic log to switch on (section `setup`), added to
// those of SABELI_DEBUG: see base/Diagnostics.h.
inline const QString kDiagnosticsKey = QStringLiteral("diagnostics");

// The switch that lets the seller's panel choices teach the robot.
inline const QString kLearnChoicesKey = QStringLiteral("learnchoices");

class SabeliApp {
public:
    // The home folder: `--home=DIR`, else SABELI_HOME, else the program's
    // folder, unless the program is part of an installed tree or may not
    // write its folder: then the user's data folder, $XDG_DATA_HOME/sabeli
    // (~/.local/share/sabeli when that is unset or not absolute). An
    // installed tree never keeps a user's files, not even when root runs
    // it. The result is absolute and ends with "/".
    static QString chooseHome(const HomeSources &sources);
    // chooseHome() for this process: the arguments, its environment and
    // what the file system says of `programDir`.
    static QString resolveHome(const QStringList &args, const QString &programDir);
    // The user's data folder of chooseHome(), for this process.
    static QString userDataHome();

    // The shop-account argument: the first argument beginning neither with
    // "/" nor "-", with every "tbid=" and "TBID=" removed; empty when there
    // is no such argument or it holds neither marker.
    static bool shopFromArguments(const QStringList &args, QString &shop);

    // Start-up steps 5 to 7: settings and command line (arguments without
    // the program name).
    void start(const QString &home, const QStringList &args);

    // Builds the served-account list from the deployment's sub-accounts.
    void buildServedAccounts();

    IniFile settings() const { return IniFile(settingsPath()); }
    QString settingsPath() const { return home + QStringLiteral("config/sys.ini"); }

    static bool isOn(const QString &value) { return value == QLatin1String("1"); }

    // The period for a stored `tick` value: a whole number of milliseconds
    // brought into [kMinTickMs, kMaxTickMs]; anything else gives kDefaultTickMs.
    static int tickFrom(const QString &value);
    // The delay for a stored or typed `delay` value: its leading number as
    // atoi reads it (0 without one), brought into [0, kMaxDelaySeconds].
    static int delayFrom(const QString &value);

    // The engine for a stored `engine` value: only "classic" (in any letter
    // case, blanks around allowed) chooses the classic engine.
    static bool classicEngineFrom(const QString &value);
    // The threshold for a stored value: a number brought into [0, 1];
    // nothing for an empty value or anything but a number.
    static std::optional<double> thresholdFrom(const QString &value);

    QString home;  // ends with "/"
    QString shop;
    QString shopArgument;  // "tbid=" and the shop when the command line named it; else empty
    QString agentUrl;
    QString agentUrl2;
    bool learn = false;
    // The buyer question of a candidate the seller chose in the answer panel
    // is kept as a self-learned question of that answer. On unless "0".
    bool learnChoices = true;
    bool close = false;
    bool autorun = false;
    bool fontColor = false;
    int delay = 0;
    int tickMs = kDefaultTickMs;
    bool classicEngine = false;
    std::optional<double> answerThreshold;
    QString diagnostics;  // as stored; empty: only SABELI_DEBUG
    DeploymentValues deploy;
    ServedAccountList accounts;
};

} // namespace sabeli

/*
 * Reads the program's settings from sys.ini into SabeliApp and decides which folder is the home
 * folder. resolveHome collects the command line, the environment and what the file system says
 * into HomeSources, and chooseHome picks one of them by a fixed priority. start then reads
 * sections setup, agent, answer and deploy from the home folder's config/sys.ini.
 * buildServedAccounts must run after start, because it uses the shop and deploy.subAccounts that
 * start fills. ServedAccountList holds the watched accounts, each with an auto-send switch kept in
 * section kefu under the account's full name, and hands them out in turn.
 */
#include "settings/SabeliApp.h"

#include "base/Diagnostics.h"
#include "base/InstallLayout.h"
#include "base/Numbers.h"
#include "settings/SettingsLogging.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace sabeli {

namespace {
const QString kSetup = QStringLiteral("setup");
const QString kAgent = QStringLiteral("agent");
const QString kKefu = QStringLiteral("kefu");
const QString kDeploy = QStringLiteral("deploy");

// Stored texts write a line break as the two characters backslash and n, and each one becomes CR
// LF. For example "a\nb" becomes "a\r\nb".
QString unescapeLineBreaks(QString value) {
    value.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
    return value;
}
} // namespace

void ServedAccount::load(const IniFile &ini) {
    // The key is the account's full name, so a sub-account "SHOP:sub" keeps its own switch,
    // separate from the one for "SHOP".
    autoSend = toInt(ini.read(kKefu, name));
}

bool ServedAccount::save(const IniFile &ini) const {
    return ini.write(kKefu, name, QString::number(autoSend));
}

// An exact, case-sensitive match against every entry in turn.
bool ServedAccountList::contains(const QString &name) const {
    for (const ServedAccount &a : m_items)
        if (a.name == name)
            return true;
    return false;
}

bool ServedAccountList::isShopsOwn(const QString &name) const {
    if (name.isEmpty())
        return false;
    for (const ServedAccount &a : m_items) {
        // section() returns the text before the first colon, or the whole name when there is no
        // colon. For example "shop:a" gives "shop", and "shop" gives "shop".
        const QString shop = a.name.section(QLatin1Char(':'), 0, 0);
        // With "shop:a" served, this matches "shop:a", "shop" and "shop:b". An entry that starts
        // with ':' has an empty shop, and the isEmpty guard stops it from matching every name that
        // starts with ':'.
        if (name == a.name || (!shop.isEmpty() && (name == shop || name.startsWith(shop + QLatin1Char(':')))))
            return true;
    }
    return false;
}

// An unknown name reads as 0, which means assisted.
int ServedAccountList::autoSend(const QString &name) const {
    for (const ServedAccount &a : m_items)
        if (a.name == name)
            return a.autoSend;
    return 0;
}

// Only the in-memory list changes. The caller writes the value to sys.ini.
bool ServedAccountList::setAutoSend(const QString &name, int value) {
    for (ServedAccount &a : m_items)
        if (a.name == name) {
            a.autoSend = value;
            return true;
        }
    return false;
}

// With three entries, successive calls give entries 0, 1, 2, 0 and so on. The returned pointer
// points into the list, so appending to or clearing the list afterwards can leave it invalid.
const ServedAccount *ServedAccountList::nextInRotation() {
    if (m_items.isEmpty())
        return nullptr;
    if (m_next >= m_items.size())
        m_next = 0;
    return &m_items[m_next++];
}

// The list is cleared first, so a second load does not add the replies again.
void DeploymentValues::load(const IniFile &ini) {
    help = unescapeLineBreaks(ini.read(kDeploy, QStringLiteral("help")));
    replies.clear();
    const QString rawReplies = ini.read(kDeploy, QStringLiteral("replies"));
    // Splitting an empty string would give one empty reply, so an empty value gives no replies at
    // all.
    if (!rawReplies.isEmpty())
        for (const QString &r : rawReplies.split(QStringLiteral("||")))
            replies.append(unescapeLineBreaks(r));
    randomReplies = SabeliApp::isOn(ini.read(kDeploy, QStringLiteral("random")));
    panelText = unescapeLineBreaks(ini.read(kDeploy, QStringLiteral("paneltext")));
    // Empty pieces are kept here, and an empty value gives one empty piece. buildServedAccounts
    // skips empty pieces.
    subAccounts = ini.read(kDeploy, QStringLiteral("subaccounts")).split(QLatin1Char(','));
    titleLabel = ini.read(kDeploy, QStringLiteral("titlelabel"));
    latest = ini.read(kDeploy, QStringLiteral("latest"));
    appKey = ini.read(kDeploy, QStringLiteral("appkey"));
    sellerId = ini.read(kDeploy, QStringLiteral("sellerid"));
    authUrl = ini.read(kDeploy, QStringLiteral("authurl"));
    // An empty stored address falls back to the built-in default. The same holds for the trade
    // address below.
    if (authUrl.isEmpty())
        authUrl = QString::fromLatin1(kDefaultAuthUrl);
    tradeUrl = ini.read(kDeploy, QStringLiteral("tradeurl"));
    if (tradeUrl.isEmpty())
        tradeUrl = QString::fromLatin1(kDefaultTradeUrl);
    dbPassword = ini.read(kDeploy, QStringLiteral("dbpassword"));
    if (dbPassword.isEmpty())
        dbPassword = QStringLiteral("qpz");
    server = ini.read(kDeploy, QStringLiteral("server"));
}

namespace {

// A relative folder is resolved against the current working directory. The trailing '/' lets
// callers append paths such as "config/sys.ini" directly. For example "data", run from /tmp, gives
// "/tmp/data/".
QString absoluteFolder(const QString &folder) {
    QString home = QDir(folder).absolutePath();
    if (!home.endsWith(QLatin1Char('/')))
        home += QLatin1Char('/');
    return home;
}

QString userDataHomeFrom(const QString &xdgDataHome, const QString &userHome) {
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules say.
    const QString base = !xdgDataHome.isEmpty() && QDir::isAbsolutePath(xdgDataHome)
                             ? xdgDataHome
                             : userHome + QStringLiteral("/.local/share");
    // For example, with XDG_DATA_HOME unset and the user's home at /home/u, the result is
    // "/home/u/.local/share/sabeli/".
    return absoluteFolder(base + QStringLiteral("/sabeli"));
}

} // namespace

// An explicit option or environment value always wins. Otherwise an installed tree goes to the
// user's data folder even when its folder is writable, and so does a folder the process may not
// write.
QString SabeliApp::chooseHome(const HomeSources &s) {
    if (!s.option.isEmpty())
        return absoluteFolder(s.option);
    if (!s.environment.isEmpty())
        return absoluteFolder(s.environment);
    if (s.installedTree || !s.programDirWritable)
        return userDataHomeFrom(s.xdgDataHome, s.userHome);
    return absoluteFolder(s.programDir);
}

QString SabeliApp::userDataHome() {
    return userDataHomeFrom(qEnvironmentVariable("XDG_DATA_HOME"), QDir::homePath());
}

QString SabeliApp::resolveHome(const QStringList &args, const QString &programDir) {
    HomeSources s;
    // The loop does not stop at the first match, so the last "--home=" wins. mid(7) skips the
    // seven characters of "--home=". An empty "--home=" leaves the option empty, so SABELI_HOME
    // decides.
    for (const QString &a : args)
        if (a.startsWith(QLatin1String("--home=")))
            s.option = a.mid(7);
    s.environment = qEnvironmentVariable("SABELI_HOME");
    s.programDir = programDir;
    // access() tests write permission for the process's real user ID.
    s.programDirWritable = ::access(QFile::encodeName(programDir).constData(), W_OK) == 0;
    s.installedTree = !installedDataFolder(programDir).isEmpty();
    s.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    s.userHome = QDir::homePath();
    return chooseHome(s);
}

bool SabeliApp::shopFromArguments(const QStringList &args, QString &shop) {
    // Only the first argument that starts with neither '/' nor '-' is looked at. If it lacks the
    // marker, the function gives up without checking later arguments, and `shop` is left
    // untouched.
    for (const QString &a : args) {
        if (a.startsWith(QLatin1Char('/')) || a.startsWith(QLatin1Char('-')))
            continue;
        if (!a.contains(QLatin1String("tbid=")) && !a.contains(QLatin1String("TBID=")))
            return false;
        shop = a;
        // remove() deletes every occurrence, wherever it appears. For example "tbid=myshop" gives
        // "myshop", and "xtbid=a" gives "xa". A marker in other letter cases, such as "Tbid=", is
        // not recognised.
        shop.remove(QStringLiteral("tbid="));
        shop.remove(QStringLiteral("TBID="));
        return true;
    }
    return false;
}

int SabeliApp::tickFrom(const QString &stored) {
    // Unlike the delay, a value that is not a number does not read as 0:
    // a typo must give the usual pace, not the fastest one.
    bool number = false;
    // The value is read as 64 bits and clamped before it is narrowed, so a huge value such as
    // "99999999999" gives 60000 instead of wrapping. "10" gives 50, and "abc" gives 2000.
    const qlonglong value = stored.trimmed().toLongLong(&number);
    if (!number)
        return kDefaultTickMs;
    return int(std::clamp<qlonglong>(value, kMinTickMs, kMaxTickMs));
}

int SabeliApp::delayFrom(const QString &value) {
    // For example "900" gives 600, and "-5" gives 0.
    return std::clamp(toInt(value), 0, kMaxDelaySeconds);
}

bool SabeliApp::classicEngineFrom(const QString &value) {
    return value.trimmed().compare(kClassicEngine, Qt::CaseInsensitive) == 0;
}

std::optional<double> SabeliApp::thresholdFrom(const QString &value) {
    bool number = false;
    const double v = value.trimmed().toDouble(&number);
    // A NaN cannot be clamped into range, so it counts as no value. For example "1.5" gives 1,
    // "-0.2" gives 0, and "" gives nothing.
    if (!number || std::isnan(v))
        return std::nullopt;
    return std::clamp(v, 0.0, 1.0);
}

void SabeliApp::start(const QString &homeFolder, const QStringList &args) {
    // `home` must be set before settings(), because the settings path is built from it.
    home = homeFolder;
    const IniFile ini = settings();
    agentUrl = ini.read(kAgent, QStringLiteral("agenturl"));
    if (agentUrl.isEmpty())
        agentUrl = QString::fromLatin1(kDefaultAgentUrl);
    agentUrl2 = ini.read(kAgent, QStringLiteral("agenturl2"));
    if (agentUrl2.isEmpty())
        agentUrl2 = QString::fromLatin1(kDefaultAgentUrl2);
    const QString storedShop = ini.read(kSetup, QStringLiteral("tbid"));
    learn = isOn(ini.read(kSetup, QStringLiteral("learn")));
    close = isOn(ini.read(kSetup, QStringLiteral("close")));
    // The switch is on unless the stored value is exactly "0" after trimming, so a missing key
    // means on.
    learnChoices = ini.read(kSetup, kLearnChoicesKey).trimmed() != QLatin1String("0");
    autorun = isOn(ini.read(kSetup, QStringLiteral("autorun")));
    fontColor = isOn(ini.read(kSetup, QStringLiteral("fontcolor")));
    delay = delayFrom(ini.read(kSetup, QStringLiteral("delay")));
    tickMs = tickFrom(ini.read(kSetup, QStringLiteral("tick")));
    classicEngine = classicEngineFrom(ini.read(kAnswerSection, kEngineKey));
    answerThreshold = thresholdFrom(ini.read(kAnswerSection, kThresholdKey));
    // Cleared first, so calling start again without a shop argument does not keep the previous
    // run's argument.
    shopArgument.clear();
    // A shop named on the command line overrides the stored tbid. shopArgument keeps it so that
    // autostart can pass it on.
    if (shopFromArguments(args, shop))
        shopArgument = QStringLiteral("tbid=") + shop;
    else
        shop = storedShop;
    deploy.load(ini);
    diagnostics = ini.read(kSetup, kDiagnosticsKey);
    switchOnDiagnostics(diagnostics);
    qCInfo(lcSettings) << "home folder" << home << "settings" << (ini.format().exists ? "read" : "not there yet");
}

// Cleared first, so a rebuild does not duplicate entries. The shop's own account is always added
// last, after the sub-accounts.
void SabeliApp::buildServedAccounts() {
    accounts.clear();
    const IniFile ini = settings();
    const QString prefix = shop + QLatin1Char(':');
    for (const QString &piece : deploy.subAccounts) {
        if (piece.isEmpty())
            continue;
        ServedAccount account;
        // A piece that already contains "shop:" anywhere is kept as written, and any other piece
        // gets the prefix. With shop "s", "a" becomes "s:a", and "s:b" stays "s:b".
        account.name = piece.contains(prefix) ? piece : prefix + piece;
        account.load(ini);
        accounts.append(account);
    }
    ServedAccount main;
    main.name = shop;
    main.load(ini);
    accounts.append(main);
}

} // namespace sabeli

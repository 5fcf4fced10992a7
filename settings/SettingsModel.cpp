/*
 * Turns SabeliApp's state into the rows of the settings grid, and turns a changed row back into
 * state. settingsRows builds the accounts group and the run group. settingText gives the text an
 * edited row shows, both when the grid is built and after a save. SettingsSaver::apply finds the
 * row by its name, updates the matching SabeliApp field and writes the same value to sys.ini in
 * one step. The row names are the only link between the grid and the saver.
 */
#include "settings/SettingsModel.h"

#include "base/Numbers.h"
#include "settings/Autostart.h"
#include "settings/SabeliApp.h"

#include <QDir>

namespace sabeli {

namespace {
const QString kSetup = QStringLiteral("setup");
const QString kKefu = QStringLiteral("kefu");

// A check-box row. `value` is what the box shows, and `label` is the text beside it.
SettingRow checkRow(const QString &name, const QString &label, int value, const QString &description) {
    SettingRow row;
    row.name = name;
    row.kind = SettingKind::CheckBox;
    row.label = label;
    row.value = value;
    row.description = description;
    return row;
}

// A typed-text row. Choice rows start as one of these and change their kind afterwards.
SettingRow textRow(const QString &name, const QString &text, const QString &description) {
    SettingRow row;
    row.name = name;
    row.kind = SettingKind::Text;
    row.text = text;
    row.description = description;
    return row;
}
} // namespace

QList<SettingGroup> settingsRows(const SabeliApp &app) {
    // Each row is named by the full account name, and apply later matches that same name against
    // the served accounts.
    SettingGroup accounts{kGroupAccounts, {}};
    for (const ServedAccount &a : app.accounts.items())
        accounts.rows.append(checkRow(a.name, QStringLiteral("自动发送"), a.autoSend,
                                      QStringLiteral("选择自动发送，不选择为手动发送")));

    const QString yes = QStringLiteral("是");
    SettingGroup run{kGroupRun, {}};
    run.rows.append(checkRow(kRowLearn, yes, app.learn ? 1 : 0,
                             QStringLiteral("是否自动记录与客户的对话，保存的知识库当中(手动模式下有效)")));
    run.rows.append(checkRow(kRowClose, yes, app.close ? 1 : 0,
                             QStringLiteral("发送消息后，是否自动关闭窗口(自动发送且非客服工作台模式下有效)")));
    run.rows.append(checkRow(kRowFontColor, yes, app.fontColor ? 1 : 0,
                             QStringLiteral("使用答案里设置的字体大小颜色等")));
    // The text comes from settingText, so the row shows the same form a save would show.
    SettingRow delay = textRow(kRowDelay, settingText(app, kRowDelay), QStringLiteral("收到消息后，延时几秒发送（自动模式下有效）"));
    delay.range = QStringLiteral("0 - %1").arg(kMaxDelaySeconds);
    run.rows.append(delay);
    run.rows.append(checkRow(kRowAutorun, yes, app.autorun ? 1 : 0,
                             QStringLiteral("开机时，自动运行本软件")));
    SettingRow engine = textRow(kRowEngine, settingText(app, kRowEngine),
                                QStringLiteral("%1：按字词排序，有把握才自动发送；%2：原来的分词匹配")
                                    .arg(kRankedEngineName, kClassicEngineName));
    // The row shows the engine's shown name. The choices map each shown name to the value written
    // to sys.ini.
    engine.kind = SettingKind::Choice;
    engine.choices = {{kRankedEngineName, kRankedEngine}, {kClassicEngineName, kClassicEngine}};
    run.rows.append(engine);
    // The text is empty when no threshold is set, and the description says how that case is
    // handled.
    SettingRow threshold = textRow(kRowThreshold, settingText(app, kRowThreshold),
                                   QStringLiteral("排序引擎自动发送所需的把握（0到1）；留空则在建索引时按知识库推算"));
    threshold.range = QStringLiteral("0 - 1");
    run.rows.append(threshold);
    run.rows.append(checkRow(kRowLearnChoices, yes, app.learnChoices ? 1 : 0,
                             QStringLiteral("手动模式下从答案面板选用的答案，记住买家的问题，下次同样的问题直接给出这个答案")));
    return {accounts, run};
}

// For example, classicEngine gives the classic shown name, a threshold of 0.75 gives "0.75", and
// an unset threshold gives "".
QString settingText(const SabeliApp &app, const QString &name) {
    if (name == kRowDelay)
        return QString::number(app.delay);
    if (name == kRowEngine)
        return app.classicEngine ? kClassicEngineName : kRankedEngineName;
    if (name == kRowThreshold)
        return app.answerThreshold ? QString::number(*app.answerThreshold) : QString();
    return {};
}

QStringList autostartArguments(const SabeliApp &app) {
    QStringList arguments;
    if (!app.home.isEmpty())
        arguments << QStringLiteral("--home=") + QDir::cleanPath(app.home);
    if (!app.shopArgument.isEmpty())
        arguments << app.shopArgument;
    return arguments;
}

int parseDelay(const QString &text) {
    return SabeliApp::delayFrom(text);
}

// Each branch changes the SabeliApp field and the sys.ini key together, so the state in force and
// the file agree after every call.
SettingsSaver::Result SettingsSaver::apply(const QString &name, const QString &value) {
    const IniFile ini = m_app.settings();
    // An account row is one whose name is a served account. (Matching on
    // "contains the shop account" alone would swallow a run parameter whose
    // name happens to contain the shop account, and lose that change.)
    if (!m_app.shop.isEmpty() && name.contains(m_app.shop) && m_app.accounts.contains(name)) {
        // setAutoSend changes only the first entry with this name.
        const int v = toInt(value);
        m_app.accounts.setAutoSend(name, v);
        ini.write(kKefu, name, QString::number(v));
        return Result::Account;
    }

    // Engine and threshold are handled before the integer reading below, because their values are
    // text and not switch numbers.
    if (name == kRowEngine) {
        // The grid reports the stored value of the choice; its shown name
        // means the same.
        m_app.classicEngine =
            value.trimmed() == kClassicEngineName || SabeliApp::classicEngineFrom(value);
        // The value is normalised, so anything that is not classic is stored as the ranked engine.
        ini.write(kAnswerSection, kEngineKey, m_app.classicEngine ? kClassicEngine : kRankedEngine);
        return Result::Setting;
    }
    if (name == kRowThreshold) {
        // Text that is not a number clears the threshold and writes an empty value, which is the
        // unset state.
        m_app.answerThreshold = SabeliApp::thresholdFrom(value);
        ini.write(kAnswerSection, kThresholdKey,
                  m_app.answerThreshold ? QString::number(*m_app.answerThreshold) : QString());
        return Result::Setting;
    }
    const int v = toInt(value);
    const QString stored = QString::number(v);
    if (name == kRowLearn) {
        m_app.learn = v != 0;
        ini.write(kSetup, QStringLiteral("learn"), stored);
    } else if (name == kRowLearnChoices) {
        m_app.learnChoices = v != 0;
        ini.write(kSetup, kLearnChoicesKey, stored);
    } else if (name == kRowClose) {
        m_app.close = v != 0;
        ini.write(kSetup, QStringLiteral("close"), stored);
    } else if (name == kRowFontColor) {
        m_app.fontColor = v != 0;
        ini.write(kSetup, QStringLiteral("fontcolor"), stored);
    } else if (name == kRowDelay) {
        // The clamped delay is stored, not v. For example, "900" is stored as 600.
        m_app.delay = parseDelay(value);
        ini.write(kSetup, QStringLiteral("delay"), QString::number(m_app.delay));
    } else if (name == kRowAutorun) {
        m_app.autorun = v != 0;
        ini.write(kSetup, QStringLiteral("autorun"), stored);
        // The autostart entry is written again with the current home folder and shop argument.
        setAutostart(m_app.autorun, m_programPath, autostartArguments(m_app));
    } else {
        // An unknown row name writes nothing.
        return Result::Ignored;
    }
    return Result::Setting;
}

} // namespace sabeli

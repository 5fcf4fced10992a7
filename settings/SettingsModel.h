#pragma once
// What the settings grid shows and what a change in it does: the rows of the
// two groups, and the saving rules that put a changed value into the
// application state and sys.ini at once.
#include <QList>
#include <QString>
#include <QStringList>

namespace sabeli {

class SabeliApp;

inline const QString kGroupAccounts = QStringLiteral("客服设置");
inline const QString kGroupRun = QStringLiteral("运行参数");

inline const QString kRowLearn = QStringLiteral("自动学习");
inline const QString kRowLearnChoices = QStringLiteral("学习面板选择");
inline const QString kRowClose = QStringLiteral("自动关窗");
inline const QString kRowFontColor = QStringLiteral("字体颜色");
inline const QString kRowDelay = QStringLiteral("延时时间");
inline const QString kRowAutorun = QStringLiteral("开机启动");
inline const QString kRowEngine = QStringLiteral("答案引擎");
inline const QString kRowThreshold = QStringLiteral("发送把握");

enum class SettingKind { CheckBox, Text, Choice };

// One entry of a choice row: the name the seller picks and the value stored.
struct SettingChoice {
    QString shown;
    QString stored;
};

// The answer engines by the names the grid shows.
inline const QString kRankedEngineName = QStringLiteral("排序");
inline const QString kClassicEngineName = QStringLiteral("分词匹配");

struct SettingRow {
    QString name;
    SettingKind kind = SettingKind::CheckBox;
    QString label;        // beside the check box
    QString description;  // shown under the grid
    int value = 0;        // check box: any value but 0 shows as checked
    QString text;         // text rows; choice rows: the shown name of the value
    QString range;        // text rows: the values that are kept as typed
    QList<SettingChoice> choices;  // choice rows

    bool checked() const { return value != 0; }
};

struct SettingGroup {
    QString title;
    QList<SettingRow> rows;
};

// The two groups as the grid is built: one auto-send row per served
// account in the list's order, then the run parameters.
QList<SettingGroup> settingsRows(const SabeliApp &app);

// What a text or choice row shows for the value in force: after a save the
// row shows this, so that it always tells what sys.ini holds. Empty for any
// other row.
QString settingText(const SabeliApp &app, const QString &name);

// The arguments the autostart entry starts the program with: the home
// folder it runs on, and the shop account when the command line named it.
QStringList autostartArguments(const SabeliApp &app);

// The value a check-box row takes when it is flipped.
inline int flippedValue(int value) { return value == 0 ? 1 : 0; }

// The delay as typed: leading digits as atoi reads them, 0 without any,
// kept within 0..kMaxDelaySeconds.
int parseDelay(const QString &text);

class SettingsSaver {
public:
    // `programPath` is what the autostart entry starts.
    SettingsSaver(SabeliApp &app, QString programPath)
        : m_app(app), m_programPath(std::move(programPath)) {}

    enum class Result { Account, Setting, Ignored };

    // Applies one changed row: `value` is the check box's integer in decimal
    // or the text of a text row. Account rows go to section `kefu`, the run
    // parameters to `setup`; "开机启动" also writes or removes the autostart
    // entry.
    Result apply(const QString &name, const QString &value);

private:
    SabeliApp &m_app;
    QString m_programPath;
};

} // namespace sabeli

#include "app/MainWindowText.h"

#include "app/SabeliApp.h"

namespace sabeli {

QString mainWindowTitle(const QString &version, const QString &titleLabel) {
    return QStringLiteral("霁朗智能客服机器人 - %1 [%2]").arg(version, titleLabel);
}

QString trayTip(const QString &title, const QString &shop) {
    return (title + QLatin1Char(' ') + shop).left(kTrayTipChars);
}

QString eventLine(const QString &text, bool withTime, const QDateTime &now) {
    if (!withTime)
        return text;
    return now.toString(QStringLiteral("HH:mm--")) + text;
}

QStringList startupEventTexts(const DeploymentValues &deploy) {
    QStringList lines;
    lines << QStringLiteral("帮助信息=") + deploy.help;
    lines << (deploy.randomReplies ? QStringLiteral("回复方式=随机回复")
                                   : QStringLiteral("回复方式=顺序回复"));
    for (qsizetype i = deploy.replies.size() - 1; i >= 0; --i)
        lines << QStringLiteral("默认回复=") + deploy.replies.at(i);
    return lines;
}

LearnRequest LearnFromEventLine(bool hasSelection, const QString &line) {
    LearnRequest request;
    if (!hasSelection) {
        request.open = true;
        return request;
    }
    static const QString kSaid = QStringLiteral("说道");
    static const QString kTo = QStringLiteral(" 对");
    constexpr qsizetype kTimePrefix = 7;  // "HH:MM--"
    const qsizetype i = line.indexOf(kSaid);
    if (i < 0)
        return request;
    request.open = true;
    const qsizetype j = line.indexOf(kTo);
    if (j >= 0 && j < i) {
        request.buyer = line.mid(j + 2, i - (j + 2)).trimmed();
    } else {
        // A line shorter than its time prefix names no buyer.
        if (i > kTimePrefix)
            request.buyer = line.mid(kTimePrefix, i - kTimePrefix).trimmed();
        request.question = line.mid(i + 3);
    }
    return request;
}

} // namespace sabeli

#include "app/ChatLog.h"

#include "base/CodePage.h"

#include <QFile>

namespace sabeli {

QString ChatLog::pathFor(const QString &home, const QDate &startDate) {
    return home + QStringLiteral("log/chatlog-%1-%2-%3.txt")
                      .arg(startDate.year())
                      .arg(startDate.month())
                      .arg(startDate.day());
}

void ChatLog::write(const QString &text) {
    if (m_path.isEmpty())
        return;
    QMutexLocker guard(&m_lock);
    const QString entry = text.left(kMaxChars);
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QString stamp = m_clock.now().toString(QStringLiteral("MM/dd/yyyy HH:mm:ss"));
    file.write(toAnsi(stamp + QStringLiteral(" : ") + entry) + "\r\n");
}

} // namespace sabeli

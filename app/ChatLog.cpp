/*
 * Names the daily conversation log after the start date and appends one stamped line per entry,
 * encoded with toAnsi, while holding m_lock. A failed write is reported to the listener once per
 * run of failures. The listener is called after the lock is released, because it may write to this
 * same log and a QMutex is not recursive.
 */
#include "app/ChatLog.h"

#include "base/CodePage.h"

#include <QDir>
#include <QFile>

namespace sabeli {

QString ChatLog::pathFor(const QString &home, const QDate &startDate) {
    return home + QStringLiteral("log/chatlog-%1-%2-%3.txt")
                      .arg(startDate.year())
                      .arg(startDate.month())
                      .arg(startDate.day());
}

bool ChatLog::write(const QString &text) {
    if (m_path.isEmpty())
        return false;
    QString why;
    {
        QMutexLocker guard(&m_lock);
        // Only the entry is cut to kMaxChars; the stamp and separator come on top of it.
        const QString entry = text.left(kMaxChars);
        QFile file(m_path);
        const QString stamp = m_clock.now().toString(QStringLiteral("MM/dd/yyyy HH:mm:ss"));
        const QByteArray line = toAnsi(stamp + QStringLiteral(" : ") + entry) + "\r\n";
        if (file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(line) == line.size() && file.flush()) {
            m_failing = false;
            return true;
        }
        // Said once per run of failures: the notice itself goes to this log.
        if (m_failing || !m_onFailure)
            return false;
        m_failing = true;
        why = file.errorString();
    }
    m_onFailure(QStringLiteral("对话记录写不进 %1：%2。对话记录会丢失，请检查 log 文件夹的权限和磁盘空间")
                    .arg(QDir::toNativeSeparators(m_path), why));
    return false;
}

} // namespace sabeli

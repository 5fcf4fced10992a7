/*
 * Reports whether the full-text index folder can be opened for searching, giving the reason in the
 * seller's words, and words the event that tells the seller to rebuild the index.
 */
#include "answer/IndexHealth.h"

#include "answer/ClosingHandle.h"

#include <CLucene.h>

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace sabeli {

QString indexProblem(const QString &folder) {
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("不存在");
    // The path is encoded for the file system so that CLucene's char API can open it.
    const QByteArray path = QFile::encodeName(folder);
    try {
        if (!lucene::index::IndexReader::indexExists(path.constData()))
            return QStringLiteral("是空的（没有索引文件）");
        // Opening reads the segments: that is the test; the reader is closed again at once.
        const ClosingHandle<lucene::index::IndexReader> reader(lucene::index::IndexReader::open(path.constData()));
    } catch (CLuceneError &e) {
        // Both kinds of library failure are reported the same way, with the library's own message.
        return QStringLiteral("已损坏：%1").arg(QString::fromLocal8Bit(e.what()));
    } catch (const std::exception &e) {
        return QStringLiteral("已损坏：%1").arg(QString::fromLocal8Bit(e.what()));
    }
    // An empty reason means the index opened and can be searched.
    return QString();
}

QString classicIndexEvent(const QString &folder, const QString &problem) {
    return QStringLiteral("全文索引 %1 %2：经典引擎找不到任何答案，请重建索引（培训客服->重建索引）")
        .arg(QDir::toNativeSeparators(folder), problem);
}

} // namespace sabeli

// The start-up sequence of the knowledge base: open the store, read the
// seller's words through the text module, apply the start-up schema steps.
#include "kb/KnowledgeBase.h"

#include "kb/DbConnection.h"
#include "kb/KbStatements.h"

namespace sabeli {

using namespace statements;

namespace {

const QString kServerEvent = QStringLiteral("链接Mysql数据库");
const QString kOpenFailed = QStringLiteral("打开数据库错误! 请检查是否存在");
const QString kWordsFailed = QStringLiteral("初始化字典错误");
const QString kUpgradeNeeded = QStringLiteral("系统升级，需要重建索引才能正常使用 \r\n\r\n培训客服->重建索引");
const QString kStoreNotWritable = QStringLiteral("。问答照常使用，但新学到和修改的内容存不进去");
const QString kRtfAdded = QStringLiteral("问题答案现在可以设置：字体，颜色，大小，粗体，斜体，下划线等...");

} // namespace

void KnowledgeBase::openKnowledgeBase(const QString &home, const QString &serverString,
                                      MessageSink &messages, EventSink &events, StartupWords *words) {
    openConnection(home, serverString, messages, events);
    loadStartupWords(messages, events, words);
    applyStartupSchemaSteps(messages);
}

bool KnowledgeBase::openConnection(const QString &home, const QString &serverString, MessageSink &messages,
                                   EventSink &events) {
    bool opened;
    if (isUsableServerString(serverString)) {
        events.reportEvent(kServerEvent);
        opened = openServer(ServerConnection::parse(serverString));
        if (opened)
            createServerTables();
    } else {
        opened = openLocal(localDatabasePath(home));
    }
    if (!opened) {
        messages.message(m_openError);
        messages.message(kOpenFailed);
    }
    return opened;
}

bool KnowledgeBase::loadStartupWords(MessageSink &messages, EventSink &events, StartupWords *words) {
    try {
        const RowSet questions = selectQuestionsForWordList();
        if (words)
            words->loadQuestionKeywords(questions);
        else
            for (const Row &row : questions)
                row.text(u"question");
        questions.throwIfFailed();

        const bool probed = probeTopicTable();
        const QString probeError = lastError();
        const RowSet topics = selectTopicsForWordList();
        // Only a store without the topic table is one from before topics. A
        // probe that could not write to a store whose topics can be read
        // (locked by another program, read-only) says so, and the seller's
        // topic keywords are read all the same.
        if (!probed && topics.error().contains(QLatin1String("no such table"), Qt::CaseInsensitive)) {
            messages.message(kUpgradeNeeded);
        } else {
            if (!probed && topics.ok())
                events.reportEvent(describeFailure(probeError) + kStoreNotWritable);
            if (words)
                words->loadTopicKeywords(topics);
            else
                for (const Row &row : topics)
                    row.optionalText(u"keyword");
            topics.throwIfFailed();
        }

        // Step 7: the word dictionary belongs to the text module.
        if (words)
            words->openWordDictionary();
    } catch (const DbError &e) {
        events.reportEvent(kWordsFailed);
        // A knowledge base that did not open has said why already.
        if (isOpen())
            events.reportEvent(describeFailure(e.description()));
        return false;
    } catch (const std::exception &e) {
        // The store was read; only the dictionary is missing.
        events.reportEvent(kWordsFailed);
        events.reportEvent(QString::fromUtf8(e.what()));
    }
    return true;
}

void KnowledgeBase::applyStartupSchemaSteps(MessageSink &messages) {
    if (addRtfColumn())
        messages.message(kRtfAdded);
    addTopicPrimaryKey();
}

} // namespace sabeli

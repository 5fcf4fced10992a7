// The topics: what reads them and the writers, each of which goes through
// the change path (ChangeJournal.cpp).
#include "kb/KnowledgeBase.h"

#include "kb/DbConnection.h"
#include "kb/KbStatements.h"

namespace sabeli {

using namespace statements;

RowSet KnowledgeBase::selectTopicsForWordList() {
    return select(kTopicsForWordList);
}

RowSet KnowledgeBase::selectTopicsForIndex() {
    return select(QStringLiteral("SELECT * FROM t_topic"));
}

RowSet KnowledgeBase::selectTopicsForTree() {
    return select(QStringLiteral("SELECT * FROM t_topic "));
}

RowSet KnowledgeBase::selectTopicsOrdered() {
    return select(QStringLiteral("SELECT * FROM t_topic order by parent, id"));
}

// The parent id is formatted into the text as a number, not bound as a parameter.
RowSet KnowledgeBase::selectTopicsOfBase(int parent) {
    return select(QStringLiteral("SELECT * FROM t_topic where parent=") + num(parent));
}

RowSet KnowledgeBase::selectTopic(int id) {
    return select(QStringLiteral("SELECT * FROM t_topic where id=") + num(id));
}

bool KnowledgeBase::deleteTopic(int id) {
    // The topic and its records go together, with their journal rows, or
    // not at all.
    return change([&] {
        if (!run(QStringLiteral("delete from t_topic where id= %1").arg(id)) ||
            !journal(ChangedItem::Topic, id, ChangeAction::Deleted))
            return false;
        // The ids are read before the delete so each removed record can be journalled afterwards.
        // Read after the delete, they would no longer be found.
        const RowSet records = select(QStringLiteral("SELECT ID FROM t_qa where parent= %1").arg(id));
        if (!records.ok() || !run(QStringLiteral("delete from t_qa where parent= %1").arg(id)))
            return false;
        // row.integer can throw. The error text is kept in m_lastError, and false is returned like
        // every other failure in this batch.
        try {
            for (const Row &row : records)
                if (!journal(ChangedItem::Record, row.integer(u"ID"), ChangeAction::Deleted))
                    return false;
        } catch (const DbError &e) {
            m_lastError = e.description();
            return false;
        }
        return true;
    });
}

// The journal gets id 0 because the store assigns the new topic's id. Name and keyword are bound
// as parameters; the parent is formatted in as a number.
bool KnowledgeBase::insertTopic(const QString &name, const QString &keyword, int parent) {
    return changeOne(ChangedItem::Topic, 0, ChangeAction::Added,
                     QStringLiteral("insert into t_topic(name, keyword, parent) values(?, ?, ") + num(parent) +
                         QStringLiteral(")"),
                     {name, keyword});
}

bool KnowledgeBase::updateTopic(int id, const QString &name, const QString &keyword, int parent) {
    return changeOne(ChangedItem::Topic, id, ChangeAction::Edited,
                     QStringLiteral("update t_topic set name=?, keyword=?, parent=") + num(parent) +
                         QStringLiteral(" where id=") + num(id),
                     {name, keyword});
}

// Unlike insertTopic, the caller's id is written and journalled as it is.
bool KnowledgeBase::insertTopicWithId(int id, const QString &name, const QString &keyword, int parent) {
    return changeOne(ChangedItem::Topic, id, ChangeAction::Added,
                     QStringLiteral("insert into t_topic(id, name, keyword, parent) values(") + num(id) +
                         QStringLiteral(", ?, ?, ") + num(parent) + QStringLiteral(")"),
                     {name, keyword});
}

} // namespace sabeli

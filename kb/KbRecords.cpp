// The question/answer records: what reads them and the writers, each of
// which goes through the change path (ChangeJournal.cpp).
#include "kb/KnowledgeBase.h"

#include "kb/DbConnection.h"
#include "kb/KbStatements.h"
#include "kb/SqlDialect.h"

namespace sabeli {

using namespace statements;

namespace {

// False, with why as the connection's last error, for an answer the store
// refuses: the caller says why rather than an earlier statement's failure.
bool answerStorable(const QString &answer, const QString &rtf, QString &lastError) {
    // An empty problem means both sizes fit.
    const QString problem = answerSizeProblem(answer, rtf);
    if (problem.isEmpty())
        return true;
    lastError = problem;
    return false;
}

} // namespace

RowSet KnowledgeBase::selectQuestionsForWordList() {
    return select(kQuestionsForWordList);
}

RowSet KnowledgeBase::selectQuestionsForIndex() {
    // A parent of 0, the column default, marks a record outside any topic, and such records are
    // left out.
    return select(QStringLiteral("SELECT * FROM t_qa where parent > 0"));
}

// Keyset paging: each call passes the last id it received, so afterId 0 with limit 500 returns ids
// in order, and the next call starts after the 500th.
RowSet KnowledgeBase::selectQuestionsForIndex(int afterId, int limit) {
    return select(QStringLiteral("SELECT * FROM t_qa where parent > 0 and id > ") + num(afterId) +
                  QStringLiteral(" order by id limit ") + num(limit));
}

RowSet KnowledgeBase::selectQuestion(int id) {
    return select(QStringLiteral("SELECT * FROM t_qa where id = ") + num(id));
}

// Each condition begins with " and " so it can follow an existing where clause. Everything adds
// nothing, leaving the query unrestricted.
QString KnowledgeBase::scopeCondition(QaScope scope) const {
    switch (scope.kind) {
    case QaScope::Kind::Base:
        return QStringLiteral(" and ku=") + num(scope.value);
    case QaScope::Kind::Topic:
        return QStringLiteral(" and parent=") + num(scope.value);
    case QaScope::Kind::Everything:
        break;
    }
    return QString();
}

RowSet KnowledgeBase::selectTrainingList(const QString &filter, QaScope scope) {
    // One pattern, made for the connection's dialect, is bound to both placeholders, so a match in
    // either the answer or the question is enough.
    const QString pattern = likePattern(m_dialect, filter);
    const QString sql = QStringLiteral("SELECT * FROM t_qa where (answer LIKE ? or question LIKE ?)") +
                        scopeCondition(scope) + QStringLiteral(" order by answer");
    return select(sql, {pattern, pattern});
}

RowSet KnowledgeBase::selectForExport(const QString &keyword, QaScope scope) {
    const QString pattern = likeLiteral(keyword);
    const QString sql = QStringLiteral("SELECT * FROM t_qa where (") + likeLiteralParameter(QStringLiteral("question")) +
                        QStringLiteral(" or ") + likeLiteralParameter(QStringLiteral("answer")) + QStringLiteral(")") +
                        scopeCondition(scope);
    // The same value is bound to both placeholders, one for question and one for answer. Unlike
    // the training list, no order is requested.
    return select(sql, {pattern, pattern});
}

bool KnowledgeBase::deleteQuestion(int id) {
    // Every writer goes through changeOne, naming the record, its id and the kind of change.
    return changeOne(ChangedItem::Record, id, ChangeAction::Deleted,
                     QStringLiteral("delete from t_qa where id = ") + num(id));
}

bool KnowledgeBase::moveQuestion(int id, int parent, int ku) {
    // Only the topic (parent) and the base (ku) change; question and answer stay as they are.
    return changeOne(ChangedItem::Record, id, ChangeAction::Edited,
                     QStringLiteral("update t_qa set parent=") + num(parent) + QStringLiteral(", ku=") + num(ku) +
                         QStringLiteral(" where id = ") + num(id));
}

QString answerSizeProblem(const QString &answer, const QString &rtf) {
    // Limits are counted in QString units. The answer is checked before the rich text, so only one
    // problem is reported even when both are too long.
    if (answer.size() > kMaxAnswerChars)
        return QStringLiteral("答案太长（%1 个字），最多 %2 个字").arg(answer.size()).arg(kMaxAnswerChars);
    if (rtf.size() > kMaxRichAnswerChars)
        return QStringLiteral("带格式的答案太长（%1 个字符），最多 %2 个字符").arg(rtf.size()).arg(kMaxRichAnswerChars);
    return QString();
}

bool KnowledgeBase::insertQuestion(const QString &question, const QString &answer, int parent, int ku,
                                   const QString &rtf) {
    // Size is checked before the question, and nothing is written if either check fails. Numbers
    // are formatted into the SQL; the texts are bound.
    if (!answerStorable(answer, rtf, m_lastError))
        return false;
    if (!questionFits(question))
        return false;
    return changeOne(ChangedItem::Record, 0, ChangeAction::Added,
                     QStringLiteral("insert into t_qa(question, answer, parent, ku, rtf) values(?, ?, ") + num(parent) +
                         QStringLiteral(", ") + num(ku) + QStringLiteral(", ?)"),
                     {question, answer, rtf});
}

bool KnowledgeBase::updateQuestion(int id, const QString &question, const QString &answer, int parent, int ku,
                                   const QString &rtf) {
    if (!answerStorable(answer, rtf, m_lastError))
        return false;
    if (!questionFits(question))
        return false;
    return changeOne(ChangedItem::Record, id, ChangeAction::Edited,
                     QStringLiteral("update t_qa set question=?, answer=?, parent=") + num(parent) +
                         QStringLiteral(", ku=") + num(ku) + QStringLiteral(", rtf=? where id=") + num(id),
                     {question, answer, rtf});
}

bool KnowledgeBase::updateAnswer(int id, const QString &answer, const QString &rtf) {
    // The question is not touched, so only the answer's size is checked. The values bind in the
    // order rtf, then answer, as the placeholders appear.
    if (!answerStorable(answer, rtf, m_lastError))
        return false;
    return changeOne(ChangedItem::Record, id, ChangeAction::Edited,
                     QStringLiteral("update t_qa set rtf=?, answer=? where id=") + num(id), {rtf, answer});
}

bool KnowledgeBase::insertLearnedQuestion(const QString &question, const QString &answer, const QString &type) {
    // An empty rich text is passed, so only the plain answer's length is limited.
    if (!answerStorable(answer, QString(), m_lastError))
        return false;
    if (!questionFits(question))
        return false;
    // On MariaDB the type argument is not stored; other dialects write it into the type column.
    if (m_dialect == Dialect::MariaDB)
        return changeOne(ChangedItem::Record, 0, ChangeAction::Added,
                         QStringLiteral("insert into t_qa(question, answer) values(?, ?)"), {question, answer});
    return changeOne(ChangedItem::Record, 0, ChangeAction::Added,
                     QStringLiteral("insert into t_qa(question, answer, type) values(?, ?, ?)"), {question, answer, type});
}

bool KnowledgeBase::insertSelfLearned(const QString &question, const QString &answer) {
    if (!answerStorable(answer, QString(), m_lastError))
        return false;
    if (!questionFits(question))
        return false;
    // Self-learned records always go under parent 99999 and ku 1.
    return changeOne(ChangedItem::Record, 0, ChangeAction::Added,
                     QStringLiteral("insert into t_qa(question, answer, parent, ku) values(?, ?, 99999, 1)"),
                     {question, answer});
}

bool KnowledgeBase::insertImportedQuestion(const QString &question, const QString &answer, int parent, int ku) {
    if (!answerStorable(answer, QString(), m_lastError))
        return false;
    if (!questionFits(question))
        return false;
    // No rtf column is written, so the record gets that column's default.
    return changeOne(ChangedItem::Record, 0, ChangeAction::Added,
                     QStringLiteral("insert into t_qa(question, answer, parent, ku) values(?, ?, ") + num(parent) +
                         QStringLiteral(", ") + num(ku) + QStringLiteral(")"),
                     {question, answer});
}

} // namespace sabeli

#pragma once
// The knowledge base as the place where learned seller answers go.
#include "chat/ChatWindowDriver.h"
#include "kb/KnowledgeBase.h"

namespace sabeli {

class KnowledgeBaseLearning : public LearnedAnswerStore {
public:
    explicit KnowledgeBaseLearning(KnowledgeBase &kb) : m_kb(kb) {}
    bool storeSelfLearned(const QString &question, const QString &answer) override {
        return m_kb.insertSelfLearned(question, answer);
    }

private:
    KnowledgeBase &m_kb;
};

} // namespace sabeli

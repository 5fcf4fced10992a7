#include "training/TopicChoices.h"

#include "kb/KnowledgeBase.h"
#include "training/TrainingLogging.h"

#include <algorithm>

namespace sabeli {

QList<TopicChoice> topicChoices(KnowledgeBase &kb) {
    QList<TopicChoice> choices;
    const RowSet rows = kb.selectTopicsOrdered();
    try {
        for (const Row &row : rows) {
            const int parent = row.integer(u"parent");
            const QString prefix = parent != kAutomaticBase ? QStringLiteral("手动知识库-") : QStringLiteral("自动知识库-");
            choices.append({prefix + row.text(u"name"), row.integer(u"id"), parent != kAutomaticBase ? kManualBase : kAutomaticBase});
        }
    } catch (const DbError &e) {
        // The list stays as far as it was read.
        qCWarning(lcTraining) << "the topic choices stop at an unreadable topic:" << e.description();
    }
    // The lists sort their entries by text, as a sorted combo box does.
    std::stable_sort(choices.begin(), choices.end(),
                     [](const TopicChoice &a, const TopicChoice &b) { return a.text < b.text; });
    return choices;
}

} // namespace sabeli

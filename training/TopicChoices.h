#pragma once
// The topic lists of the question editor and the move dialog: one entry per
// topic, "自动知识库-" or "手动知识库-" and its name, sorted by that text.
#include <QList>
#include <QString>

namespace sabeli {

class KnowledgeBase;

struct TopicChoice {
    QString text;
    int id = 0;
    int ku = 0;  // the knowledge base the topic is in (its PARENT)
};

// Reads "SELECT * FROM t_topic order by parent, id"; an error while reading
// ends the list where it happened.
QList<TopicChoice> topicChoices(KnowledgeBase &kb);

} // namespace sabeli

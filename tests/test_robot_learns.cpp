// The robot learns what it missed: the questions it had no answer for are
// listed until they are answered, the records it sends are counted, and a
// candidate the seller sends from the answer panel teaches it the question;
// an answer the seller corrects by hand is kept as a negative example.
// A real knowledge base file and the ranked engine over it.
#include "PanelSupport.h"
#include "TestSupport.h"

#include "answer/AnswerEngine.h"
#include "answer/ChoiceLearning.h"
#include "answer/IndexLayout.h"
#include "app/EventList.h"
#include "app/MonitorLoop.h"
#include "app/ReplyStatistics.h"
#include "kb/KnowledgeBase.h"
#include "kb/KbStatistics.h"

#include <gtest/gtest.h>

#include <deque>

using namespace sabeli;

namespace {

const QString kAuto = QStringLiteral("小店:客服1");

class TickClock : public Clock {
public:
    qint64 seconds = 1'800'000'000;
    QDateTime now() const override { return QDateTime::fromSecsSinceEpoch(seconds); }
};

class QueuedChat : public MonitorChat {
public:
    std::deque<BuyerMessage> incoming;
    QStringList sent;
    BuyerMessage read(bool) override {
        if (incoming.empty())
            return {};
        BuyerMessage m = incoming.front();
        incoming.pop_front();
        return m;
    }
    ReplyDelivery write(const BuyerMessage &, const QString &text, ReplyMode mode) override {
        if (mode.send)
            sent << text;
        return ReplyDelivery::Delivered;
    }
};

// A shop whose questions share no characters with each other, so that an
// exact question is a sure answer and a new one is not.
struct RobotLearns : testsupport::PanelFixture {
    TickClock clock;
    EventList eventList{clock};
    QueuedChat chat;
    std::unique_ptr<KbReplyStatistics> statistics;
    std::unique_ptr<MonitorLoop> loop;
    AnswerSettings settings;  // the engine the robot answers with

    void SetUp() override {
        PanelFixture::SetUp();
        app.shop = QStringLiteral("小店");
        app.accounts.append({kAuto, 1});
        app.deploy.replies = {QStringLiteral("稍等，马上为您查询")};
        add(QStringLiteral("包邮吗"), QStringLiteral("满59元包邮 "), 5);
        add(QStringLiteral("什么时候发货"), QStringLiteral("下午4点前付款当天发货 "), 5);
        add(QStringLiteral("能开发票吗"), QStringLiteral("可以开电子发票 "), 2);
        add(QStringLiteral("怎样退换"), QStringLiteral("订单页申请退货 "), 3);
        index();
        statistics = std::make_unique<KbReplyStatistics>(kb, eventList, clock);
        MonitorLoop::Parts parts;
        parts.app = &app;
        parts.chat = &chat;
        parts.events = &eventList;
        parts.engine = [this](const QString &buyer, const QString &message) {
            return engine->answer(topics, settings, buyer, message);
        };
        parts.recorder = statistics.get();
        loop = std::make_unique<MonitorLoop>(parts);
    }

    void buyerAsks(const QString &message, const QString &buyer = QStringLiteral("买家甲")) {
        ++clock.seconds;
        chat.incoming.push_back({.account = kAuto, .buyer = buyer, .message = message});
        loop->tick();
        ASSERT_FALSE(loop->busy());
    }
    int learnedQuestions() {
        const RowSet rows = kb.query(QStringLiteral("SELECT count(*) AS N FROM t_qa WHERE PARENT = 99999"));
        return rows.isEmpty() ? -1 : rows.at(0).integer(u"N");
    }
    int recordOf(const QString &answer) {
        const RowSet rows = kb.query(QStringLiteral("SELECT ID FROM t_qa WHERE ANSWER = ? ORDER BY ID"), {answer});
        return rows.isEmpty() ? 0 : rows.at(0).integer(u"ID");
    }
};

TEST_F(RobotLearns, AnUnsureQuestionIsListedUntilTheRobotAnswersIt) {
    KbStatistics stats(kb);
    // Asked three times in three wordings that match as one question.
    buyerAsks(QStringLiteral("周末有人值班吗"));
    buyerAsks(QStringLiteral("周末有人值班吗？"), QStringLiteral("买家乙"));
    buyerAsks(QStringLiteral("周末 有人 值班吗!"));
    buyerAsks(QStringLiteral("help"));   // the help text: nothing the knowledge base lacks
    buyerAsks(QStringLiteral("包邮吗"));  // answered: not listed, but counted as a use
    EXPECT_EQ(chat.sent.count(QStringLiteral("稍等，马上为您查询")), 3);
    auto rows = stats.unanswered();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].times, 3);
    EXPECT_EQ(rows[0].question, QStringLiteral("周末 有人 值班吗!"));
    EXPECT_EQ(rows[0].lastAt - rows[0].firstAt, 2);
    auto used = stats.usage();
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0].record, recordOf(QStringLiteral("满59元包邮 ")));
    EXPECT_EQ(used[0].automatic, 1);
    EXPECT_EQ(used[0].chosen, 0);

    // The seller answers it (as the workspace's editor stores it); the next
    // time the robot is sure, sends it, and the question leaves the list.
    add(QStringLiteral("周末有人值班吗"), QStringLiteral("周末也有客服值班 "), 1);
    buyerAsks(QStringLiteral("周末有人值班吗"));
    EXPECT_EQ(chat.sent.last(), QStringLiteral("周末也有客服值班"));
    EXPECT_TRUE(stats.unanswered().empty());
    used = stats.usage();
    ASSERT_EQ(used.size(), 2u);
    EXPECT_EQ(used[1].record, recordOf(QStringLiteral("周末也有客服值班 ")));
    EXPECT_EQ(used[1].lastAt, clock.seconds);
    // Nothing of the counting went wrong.
    for (const QString &line : eventList.lines())
        EXPECT_FALSE(line.contains(kCountingFailed)) << line.toStdString();
}

TEST_F(RobotLearns, TheClassicEnginesSendsAreCountedForTheRecordSent) {
    settings.engine = EngineKind::Classic;
    buyerAsks(QStringLiteral("包邮吗"));
    buyerAsks(QStringLiteral("包邮吗"), QStringLiteral("买家乙"));
    buyerAsks(QStringLiteral("能开发票吗"));
    buyerAsks(QStringLiteral("周末有人值班吗"));  // found nothing: the default reply, no record
    EXPECT_EQ(chat.sent, (QStringList{QStringLiteral("满59元包邮"), QStringLiteral("满59元包邮"),
                                      QStringLiteral("可以开电子发票"), QStringLiteral("稍等，马上为您查询")}));
    const auto used = KbStatistics(kb).usage();
    ASSERT_EQ(used.size(), 2u);
    EXPECT_EQ(used[0].record, recordOf(QStringLiteral("满59元包邮 ")));
    EXPECT_EQ(used[0].automatic, 2);
    EXPECT_EQ(used[0].lastAt, clock.seconds - 2);
    EXPECT_EQ(used[1].record, recordOf(QStringLiteral("可以开电子发票 ")));
    EXPECT_EQ(used[1].automatic, 1);
}

TEST_F(RobotLearns, ACountThatCannotBeWrittenNeverCostsTheReplyAndIsSaidOnce) {
    // The table is in the way of the count: a view of that name.
    ASSERT_TRUE(kb.executeSql(QStringLiteral("CREATE VIEW t_unanswered AS SELECT 1 AS QKEY")));
    buyerAsks(QStringLiteral("周末有人值班吗"));
    buyerAsks(QStringLiteral("可以刻字吗"));
    EXPECT_EQ(chat.sent.size(), 2);
    int said = 0;
    for (const QString &line : eventList.lines())
        said += line.contains(kCountingFailed);
    EXPECT_EQ(said, 1);
}

TEST_F(RobotLearns, ASellersPanelChoiceTeachesTheQuestionOnce) {
    const int record = recordOf(QStringLiteral("下午4点前付款当天发货 "));
    const QString question = QStringLiteral("今天下单几点寄出");
    RankedChoice before = engine->ranked().choose(topics, QStringLiteral("b"), question, kManualBase);
    EXPECT_FALSE(before.sure);

    EXPECT_EQ(learnChosenQuestion(kb, record, question), ChoiceLearned::Learned);
    // The same question in other punctuation or letter forms is no new one.
    EXPECT_EQ(learnChosenQuestion(kb, record, QStringLiteral(" 今天下单，几点寄出？")), ChoiceLearned::AlreadyKnown);
    EXPECT_EQ(learnChosenQuestion(kb, record, QStringLiteral("什么时候发货")), ChoiceLearned::AlreadyKnown);
    EXPECT_EQ(learnChosenQuestion(kb, 99999, question), ChoiceLearned::Nothing);
    EXPECT_EQ(learnChosenQuestion(kb, record, QStringLiteral("？")), ChoiceLearned::Nothing);
    const RowSet learned = kb.query(QStringLiteral("SELECT QUESTION, ANSWER, PARENT, KU FROM t_qa WHERE PARENT = 99999"));
    ASSERT_EQ(learned.count(), 1);
    EXPECT_EQ(learned.at(0).text(u"question"), question);
    EXPECT_EQ(learned.at(0).text(u"answer"), QStringLiteral("下午4点前付款当天发货 "));
    EXPECT_EQ(learned.at(0).integer(u"ku"), kManualBase);

    // The engine follows the journal: the question now finds that answer
    // first and sure, among the records offered to the seller.
    const RankedChoice after = engine->ranked().choose(topics, QStringLiteral("b"), question, kManualBase);
    ASSERT_FALSE(after.ranking.isEmpty());
    EXPECT_TRUE(after.sure);
    EXPECT_EQ(engine->ranked().index().record(after.ranking.answers.front().record).answer,
              QStringLiteral("下午4点前付款当天发货 "));
}

// The seller attaches a question to an existing answer in the workspace: a
// record beside the chosen one (its topic, knowledge base, answer and rich
// answer), which the robot then sends by itself when the chosen record is
// one of the automatic knowledge base.
TEST_F(RobotLearns, AQuestionAttachedToAnAnswerJoinsThatAnswersTopicAndBase) {
    const QString rich = QStringLiteral("{/!rtf1/!ansi 可以刻字}");
    add(QStringLiteral("能刻字吗"), QStringLiteral("可以刻字，限五个字 "), 3, kAutomaticBase, rich);
    add(QStringLiteral("能便宜点吗"), QStringLiteral("请联系店主 "), 6, kManualBase);
    const struct {
        const char *name;
        QString chosenAnswer;
        QString question;
        int parent, ku;
        QString rtf;
        bool sentByItself;
    } cases[] = {
        {"automatic, rich", QStringLiteral("可以刻字，限五个字 "), QStringLiteral("礼品上面写名字行不行"), 3,
         kAutomaticBase, rich, true},
        {"manual", QStringLiteral("请联系店主 "), QStringLiteral("再少一些可以吗"), 6, kManualBase, QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int chosen = recordOf(c.chosenAnswer);
        buyerAsks(c.question);
        ASSERT_EQ(chat.sent.last(), QStringLiteral("稍等，马上为您查询"));

        EXPECT_EQ(attachQuestion(kb, chosen, c.question), ChoiceLearned::Learned);
        EXPECT_EQ(attachQuestion(kb, chosen, c.question + QStringLiteral("？")), ChoiceLearned::AlreadyKnown);
        const RowSet rows = kb.query(QStringLiteral("SELECT ID, ANSWER, PARENT, KU, RTF FROM t_qa WHERE QUESTION = ?"),
                                     {c.question});
        ASSERT_EQ(rows.count(), 1);
        EXPECT_NE(rows.at(0).integer(u"id"), chosen);
        EXPECT_EQ(rows.at(0).text(u"answer"), c.chosenAnswer);
        EXPECT_EQ(rows.at(0).integer(u"parent"), c.parent);
        EXPECT_EQ(rows.at(0).integer(u"ku"), c.ku);
        EXPECT_EQ(rows.at(0).optionalText(u"rtf").value_or(QString()), c.rtf);

        // The engine follows the change journal: the next buyer who asks it
        // gets the answer sent by itself, or offered first.
        buyerAsks(c.question, QStringLiteral("买家丙"));
        EXPECT_EQ(chat.sent.last() == c.chosenAnswer.trimmed(), c.sentByItself);
        const QaHitList offered = engine->candidates(topics, QStringLiteral("买家丁"), c.question);
        ASSERT_FALSE(offered.isEmpty());
        EXPECT_EQ(offered.first().answer, c.chosenAnswer);
    }
    EXPECT_EQ(learnedQuestions(), 0);
}

// Two answers share the words of the buyer's question: which one the panel
// lists first is the ranking's guess until the seller has chosen.
struct PanelChoiceTeaches : RobotLearns {
    void SetUp() override {
        RobotLearns::SetUp();
        add(QStringLiteral("发货用什么快递"), QStringLiteral("默认中通快递 "), 5);
    }
};

TEST_F(PanelChoiceTeaches, ACandidateSentFromThePanelIsTheFirstOfferTheNextTime) {
    struct Case {
        const char *how;
        bool learn;
    };
    const QString question = QStringLiteral("哪天能发货呢");
    const QString answer = QStringLiteral("下午4点前付款当天发货");
    for (const Case &c : {Case{"double-click", true}, Case{"Alt+N, then sent", true}, Case{"switched off", false}}) {
        SCOPED_TRACE(c.how);
        // What the case before learned goes the way the workspace deletes it.
        for (const Row &row : kb.query(QStringLiteral("SELECT ID FROM t_qa WHERE PARENT = 99999")))
            ASSERT_TRUE(kb.deleteQuestion(row.integer(u"ID")));
        app.learnChoices = c.learn;
        kb.executeUncounted(QStringLiteral("DELETE FROM t_usage"));
        panel = std::make_unique<AnswerPanel>(
            AnswerPanel::Parts{desktop, app, *engine, topics, kb, messages, &events, statistics.get()}, window);
        panel->initialise();
        const QString buyer = QStringLiteral("买家") + QString::fromLatin1(c.how).left(3);
        auto conv = frontWith(question, buyer);
        const int line = int(answersListed().indexOf(answer));
        ASSERT_GE(line, 0) << answersListed().join(u'|').toStdString();
        if (QByteArray(c.how).startsWith("Alt")) {
            panel->onHotKey(line);
            // Not yet: the seller may still choose another line.
            EXPECT_EQ(learnedQuestions(), 0);
            look();
            EXPECT_EQ(learnedQuestions(), 0);
            // The seller sends it: the box empties, the reply stands in the history.
            desktop.tree().setText(conv.input, QString());
            desktop.setHistory(conv.browser, testsupport::hdr(buyer) + QStringLiteral("\r\n") + question +
                                                 QStringLiteral("\r\n") + testsupport::hdr(QStringLiteral("shop")) +
                                                 QStringLiteral("\r\n") + answer);
            look();
        } else {
            panel->onLineDoubleClicked(line);
        }
        EXPECT_EQ(learnedQuestions(), c.learn ? 1 : 0);
        const auto used = statistics->statistics().usage();
        ASSERT_EQ(used.size(), 1u);
        EXPECT_EQ(used[0].record, recordOf(answer + QLatin1Char(' ')));
        EXPECT_EQ(used[0].chosen, 1);

        // The next buyer with the same question gets that answer first.
        frontWith(question, buyer + QStringLiteral("2"));
        ASSERT_FALSE(answersListed().isEmpty());
        if (c.learn)
            EXPECT_EQ(answersListed().first(), answer);
    }
}

// The robot answers a conversation window of the model chat client by
// itself, and the chat client shows each reply it sends in the history; what
// the seller and the buyer write next decides whether the answer was
// corrected by hand.
TEST_F(RobotLearns, AnAnswerTheSellerCorrectsByHandIsKeptAsANegativeExample) {
    using Entry = chatlayout::HistoryEntry;
    const QString buyer = QStringLiteral("买家甲");
    const QString question = QStringLiteral("包邮吗");
    const QDateTime at(QDate(2026, 3, 7), QTime(9, 0));
    struct Said {
        bool seller;
        QString text;
    };
    const struct {
        const char *name;
        QList<Said> then;
        bool corrected;
    } cases[] = {
        {"the seller's own answer", {{true, QStringLiteral("这款不包邮哦，运费十元")}}, true},
        {"the seller repeats the answer", {{true, QStringLiteral("满59元包邮")}}, false},
        {"the seller repeats the greeting", {{true, QStringLiteral("稍等，马上为您查询")}}, false},
        {"the buyer writes before the seller",
         {{false, QStringLiteral("好的")}, {true, QStringLiteral("这款不包邮哦，运费十元")}}, false},
        {"nobody writes", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        kb.executeUncounted(QStringLiteral("DELETE FROM t_negative"));
        testsupport::ChatModel m;
        m.serve(kAuto, 1);
        auto window = m.conversation(buyer, kAuto);
        QList<Entry> page{{Entry::Text, buyer, at, question}};
        m.desktop.setHistory(window.browser, page);
        QString typed;
        m.desktop.setReaction([&](const ModelDesktop::Action &a) {
            if (a.kind == ModelDesktop::Action::ReplaceSelection)
                typed = a.text;
            if (a.kind == ModelDesktop::Action::Click && a.window == window.send) {
                page.append({Entry::Text, kAuto, at.addSecs(page.size()), typed});
                m.desktop.setHistory(window.browser, page);
            }
        });
        DriverChat driverChat(m.driver);
        MonitorLoop::Parts parts;
        parts.app = &app;
        parts.chat = &driverChat;
        parts.events = &eventList;
        parts.engine = [this](const QString &b, const QString &message) {
            return engine->answer(topics, AnswerSettings{}, b, message);
        };
        parts.recorder = statistics.get();
        MonitorLoop robot(parts);
        // The first message: the greeting (the default reply here), then the
        // answer to its words; a second look finds nothing new.
        robot.tick();
        robot.tick();
        ASSERT_EQ(page.size(), 3);
        EXPECT_EQ(page[2].text, QStringLiteral("满59元包邮"));
        for (const Said &said : c.then) {
            page.append({Entry::Text, said.seller ? kAuto : buyer, at.addSecs(page.size()), said.text});
            m.desktop.setHistory(window.browser, page);
            robot.tick();
        }
        robot.tick();
        const auto negative = statistics->statistics().negativeExamples();
        if (!c.corrected) {
            EXPECT_TRUE(negative.empty());
            continue;
        }
        ASSERT_EQ(negative.size(), 1u);
        EXPECT_EQ(negative[0].question, question);
        EXPECT_EQ(negative[0].record, recordOf(QStringLiteral("满59元包邮 ")));
    }
    for (const QString &line : eventList.lines())
        EXPECT_FALSE(line.contains(kCountingFailed)) << line.toStdString();
}

} // namespace

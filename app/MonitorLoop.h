#pragma once
// The robot's monitoring loop: once a period (the `tick` setting, two seconds
// unless sys.ini says otherwise) it asks the chat client for one unanswered
// buyer message, turns it into a reply and has it sent.
//
// The loop talks to its surroundings through small seams so that it can be
// driven without a chat client, an index or an agent server:
// - MonitorChat: read one new buyer message, write a reply (the chat driver);
// - AnswerFn: the answer engine;
// - AgentClient + TrackingFn: the "查件" parcel query and the tracking page;
// - AsideRunner: runs the parcel query on a worker thread, so that the other
//   buyers are served while the agent server takes its time.
// The reply delay pauses the loop on a timer instead of blocking; the next
// tick starts only after the reply of this one went out. A parcel query ends
// its tick at once: its reply goes out when the agent has answered (and the
// delay has passed), between ticks.
#include "agent/AgentClient.h"
#include "agent/TrackingReader.h"
#include "app/AsideThreads.h"
#include "app/EventList.h"
#include "app/ReplyPolicy.h"
#include "app/ReplyStatistics.h"
#include "base/Interfaces.h"
#include "chat/BuyerMessage.h"
#include "chat/HistoryReader.h"
#include "chat/ReplyMode.h"
#include "settings/SabeliApp.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace sabeli {

class ChatWindowDriver;

class MonitorChat {
public:
    virtual ~MonitorChat() = default;
    // Conversation windows first, then the workbench; the kind is None when
    // neither has anything new (the names may still be set).
    virtual BuyerMessage read(bool learn) = 0;
    // To the conversation the message was read from, and to no other.
    virtual ReplyDelivery write(const BuyerMessage &from, const QString &text, ReplyMode mode) = 0;
    // The words behind a first-sentence marker were answered as well: the
    // next read reports them as already asked, not as new.
    virtual void wordsAnswered(const BuyerMessage &from) {}
    // Between two replies of one tick: what the buyer of `from` wrote
    // since it was read, as a new message; kind None when nothing.
    virtual BuyerMessage readMeanwhile(const BuyerMessage &from) { return {}; }
    // The robot's reply `text` reached the conversation of `to`; `record`
    // (0: none) answered the buyer's `question`, and may be corrected.
    virtual void replied(const BuyerMessage &to, const QString &text, const QString &question, int record) {}
    // The robot's answers the seller has corrected by hand since last asked.
    virtual QList<CorrectedReply> takeCorrected() { return {}; }
};

// The chat driver behind MonitorChat.
class DriverChat : public MonitorChat {
public:
    explicit DriverChat(ChatWindowDriver &driver) : m_driver(driver) {}
    BuyerMessage read(bool learn) override;
    ReplyDelivery write(const BuyerMessage &from, const QString &text, ReplyMode mode) override;
    void wordsAnswered(const BuyerMessage &from) override;
    BuyerMessage readMeanwhile(const BuyerMessage &from) override;
    void replied(const BuyerMessage &to, const QString &text, const QString &question, int record) override;
    QList<CorrectedReply> takeCorrected() override;

private:
    ChatWindowDriver &m_driver;
};

// Reply for (buyer, message); `plain` receives the plain text of the chosen
// answer and is left alone when there is none.
using AnswerFn = std::function<QString(const QString &buyer, const QString &message, QString &plain)>;
using TrackingFn = std::function<TrackingResult(const QString &trackingUrl)>;
using BlockingRunner = std::function<void(const std::function<void()> &work)>;

// The agent's part of a "查件" reply, made aside: the reply as received
// (trimmed), its fault, and the tracking page's lines when it named one.
struct ParcelLookup {
    QString reply;
    AgentReplyFault fault = AgentReplyFault::NoReply;
    long status = 0;
    TrackingResult tracked;
};

// The text a buyer reads of a reply: a rich-text reply's text without its
// markup, a plain one as it is.
QString readableText(const QString &reply);
// The line breaks of a reply's event line written as blanks, as one line of
// the event list shows them.
QString lineBreaksAsBlanks(QString text);

// Runs `work` on a worker thread and waits in a local event loop, so that
// timers and windows of this thread keep working meanwhile.
void runKeepingEventsAlive(const std::function<void()> &work);

inline const QString kTrackingFailed = QStringLiteral("查询错误，请稍后再试...");
// The event of a reply that did not reach the buyer's window: "A 对 B" and
// this, then how long the reply was. (Not "说道": nothing was said.)
inline const QString kReplyNotSent = QStringLiteral(" 的回复没有发出，字数：");
// The same when the conversation was closed, or the workbench went on to
// another buyer, before the reply could go out.
inline const QString kConversationGone = QStringLiteral(" 的对话已经不在了，回复没有发出，字数：");

class MonitorLoop : public QObject {
    Q_OBJECT
public:
    struct Parts {
        SabeliApp *app = nullptr;      // switches, period, delay, texts, served accounts
        MonitorChat *chat = nullptr;
        EventList *events = nullptr;
        EngineFn engine;                // the answer engine; none: `answer` is asked
        AnswerFn answer;                // none either: the knowledge base never answers
        AgentClient *agent = nullptr;   // none: "查件" gets no agent answer
        TrackingFn tracking;            // none: TrackingReader over HTTP
        RandomSource *random = nullptr; // none: the C library's generator
        AsideRunner runAside;           // none: the work and its end on the spot
        ReplyRecorder *recorder = nullptr;  // none: nothing is counted
    };

    explicit MonitorLoop(Parts parts, QObject *parent = nullptr);

    // The timer, with the period the application read at start-up.
    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }
    int periodMs() const { return m_timer.interval(); }
    // True from the start of a tick until its reply went out.
    bool busy() const { return m_busy; }

    // One monitoring tick. Ignored while an earlier tick is still busy.
    void tick();

    // Parcel queries sent to the agent and not yet answered.
    int lookupsUnderWay() const { return int(m_lookups.size()); }

    // The default reply rotation: next index per buyer (decimal text).
    const QHash<QString, QString> &rotation() const { return m_policy.rotation(); }

signals:
    // A tick has ended (with or without a reply).
    void tickFinished();

private:
    // A text to send and what the event list shows of it.
    struct OutgoingReply {
        QString text;
        QString plain;
        bool answersWords = false;  // the answer to a first message's words
        QString question;           // what the record answered, for counting
        int record = 0;             // the record sent; 0: none
    };
    EngineFn engine() const;
    // What the policy chose for a message that the robot answers, after the
    // message's event line and the policy's remarks; a parcel query is
    // started instead, and gives none.
    QList<OutgoingReply> repliesTo(const BuyerMessage &from);
    void sendReplies(const BuyerMessage &from, QList<OutgoingReply> replies);
    // `mayClose`: the close switch applies (the last reply of a tick).
    ReplyDelivery sendReply(const BuyerMessage &from, const OutgoingReply &reply, bool mayClose = true);
    // The seller's corrections of the robot's answers go to the recorder.
    void recordCorrections();
    void finishTick();
    void startParcelQuery(const BuyerMessage &from, const QString &fallback, const QString &fallbackPlain);
    void finishParcelQuery(const BuyerMessage &from, const ParcelLookup &lookup, const QString &fallback,
                           QString fallbackPlain, qint64 askedAtMs);
    static QString lookupKey(const BuyerMessage &from);

    Parts m_parts;
    ReplyPolicy m_policy;
    QTimer m_timer;
    bool m_busy = false;
    bool m_resume = false;
    QSet<QString> m_lookups;  // lookupKey of the parcel queries under way
    QElapsedTimer m_clock;    // when each query was asked, for the delay
};

} // namespace sabeli

#include "chat/HistoryReader.h"

#include "chat/ChatClientNames.h"

namespace sabeli {

namespace {

using namespace chatclient;
using namespace marker;
using Memo = ConversationMemo;
using Kind = BuyerMessage::Kind;

QString withoutLineBreaks(QString text) {
    text.remove(kLineBreak);
    return text;
}

QString trimRight(const QString &s) {
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

bool isNotice(const HistoryMessage &m) { return m.kind == HistoryMessage::Kind::Notice; }

// A message as one run of the page's text without its line breaks: the head
// "NAME (time):" and the lines, or a notice's text.
QString runOf(const HistoryMessage &m) {
    if (isNotice(m))
        return m.text;
    return m.author + QLatin1Char(' ') + m.time + withoutLineBreaks(m.text);
}

bool isShakeNotice(const HistoryMessage &m) { return isNotice(m) && m.text == kShake; }

// What the seller wrote after the buyer's message, and nothing else: the
// seller's message there, blanks at its end cut.
QString sellerAnswer(const QList<HistoryMessage> &after, const QString &account) {
    QString answer;
    for (const HistoryMessage &m : after)
        if (!isNotice(m) && m.author == account)
            answer = trimRight(withoutLineBreaks(m.text));
    return answer;
}

// What the buyer asked that is still unanswered, and the event that shows a
// new conversation; `last` is the buyer's last message, `after` what follows.
void readUnanswered(const HistoryMessage &last, const QList<HistoryMessage> &after, bool shakeAtEnd,
                    const ConversationPage &c, HistoryReading &r) {
    const QString buyerText = withoutLineBreaks(last.text);
    const bool pictureAlone = last.kind == HistoryMessage::Kind::Picture && after.isEmpty();
    if (c.automatic && c.seen.state == Memo::State::Fresh) {
        // The event shows all that was said since the buyer's head.
        QString said = pictureAlone ? kPicture : buyerText;
        for (const HistoryMessage &m : after)
            said += runOf(m);
        r.event = c.workbench ? c.buyer + QStringLiteral(" 说道：收到第一句话：") + said
                              : c.buyer + QStringLiteral(" 说道：") + said;
        r.message = buyerText.startsWith(kParcelQuery) ? kParcelQuery : kFirstSentence;
        r.kind = Kind::FirstSentence;
        r.words = buyerText;
    } else if (shakeAtEnd) {
        r.message = kShake;
        r.kind = Kind::Shake;
    } else if (pictureAlone) {
        r.message = kPicture;
        r.kind = Kind::Picture;
    } else {
        // The buyer's words and the notices after them, up to the first
        // system message; a buyer's own "系统消息" is part of the words.
        QString message = buyerText;
        bool noticesOnly = buyerText.isEmpty();
        for (const HistoryMessage &m : after) {
            if (!isNotice(m) && m.author == kSystemSender)
                break;
            message += runOf(m);
            noticesOnly = noticesOnly && isShakeNotice(m);
        }
        r.message = message;
        if (message.isEmpty())
            r.kind = Kind::None;
        else if (noticesOnly && message == kShake)
            r.kind = Kind::Shake;
        else
            r.kind = Kind::BuyerText;
    }
}

// A message's words as the robot's replies are compared with them: the
// chat client may break or pad the lines of a pasted reply.
QString wordsOf(const QString &text) {
    QString words;
    words.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace())
            words += c;
    return words;
}

} // namespace

bool LearnPair::repeats(const QString &known) const { return answer == trimRight(known); }

qsizetype HistoryReader::lastMessageOf(const QList<HistoryMessage> &page, const QString &author) {
    qsizetype i = page.size() - 1;
    while (i >= 0 && (isNotice(page[i]) || page[i].author != author))
        --i;
    return i;
}

QString HistoryReader::placeOf(const QList<HistoryMessage> &page, qsizetype i) {
    return page[i].time + QLatin1Char('#') + QString::number(i);
}

const HistoryMessage *HistoryReader::firstBuyerMessage(const QList<HistoryMessage> &page, const QString &account) {
    for (const HistoryMessage &m : page)
        if (!isNotice(m) && m.author != kSystemSender && m.author != account)
            return &m;
    return nullptr;
}

QString HistoryReader::firstBuyerOf(const QList<HistoryMessage> &page, const QString &account) {
    const HistoryMessage *first = firstBuyerMessage(page, account);
    return first ? first->author : QString();
}

RobotRepliesFate HistoryReader::judge(const QList<HistoryMessage> &page, const QString &buyer,
                                      const QString &account, const RobotReplies &replies) {
    qsizetype asked = -1;
    for (qsizetype i = 0; i < page.size() && asked < 0; ++i)
        if (!isNotice(page[i]) && page[i].author == buyer && placeOf(page, i) == replies.answeredAt)
            asked = i;
    if (asked < 0)
        return RobotRepliesFate::Stood;
    QStringList unseen;
    for (const QString &text : replies.texts)
        unseen << wordsOf(text);
    const QStringList sent = unseen;
    for (qsizetype i = asked + 1; i < page.size(); ++i) {
        const HistoryMessage &m = page[i];
        if (isNotice(m))
            continue;
        if (m.author == buyer)
            return RobotRepliesFate::Stood;
        if (m.author != account)
            continue;
        const QString words = wordsOf(m.text);
        if (words.isEmpty())
            continue;  // a picture says nothing against the replies
        if (!unseen.isEmpty()) {
            // One of the robot's own, or the seller answering before the
            // robot's replies were there to be corrected.
            unseen.removeOne(words);
            continue;
        }
        return sent.contains(words) ? RobotRepliesFate::Stood : RobotRepliesFate::Corrected;
    }
    return RobotRepliesFate::Waiting;
}

HistoryReading HistoryReader::read(const QList<HistoryMessage> &page, const ConversationPage &c) {
    HistoryReading r;
    // The buyer's last message. A conversation in which the buyer has not
    // written (the seller opened it, or nothing was said) has nothing to
    // answer and no question to learn from.
    const qsizetype b = lastMessageOf(page, c.buyer);
    if (b < 0)
        return r;
    const HistoryMessage &last = page[b];
    const QList<HistoryMessage> after = page.mid(b + 1);
    qsizetype sellerReplies = 0;
    for (const HistoryMessage &m : after)
        if (!isNotice(m) && m.author == c.account)
            ++sellerReplies;

    // A shake notice that closes the page, after something more than the
    // buyer's bare head, asks again even when the seller has answered.
    const bool shakeAtEnd = !after.isEmpty() && isShakeNotice(after.last()) &&
                            (!withoutLineBreaks(last.text).isEmpty() || after.size() > 1);
    if (sellerReplies > 0 && !shakeAtEnd) {
        // Answered: nothing of this conversation is reported. Only the
        // question last reported is learned from, once, and not a marker.
        if (c.learn && !c.automatic && sellerReplies == 1 && c.seen.state == Memo::State::Reported &&
            !c.seen.text.isEmpty()) {
            const QString answer = sellerAnswer(after, c.account);
            if (!answer.trimmed().isEmpty())
                r.learn = LearnPair{c.seen.text, answer};
            r.memo = Memo{Memo::State::Learned, QString()};
        }
        r.endConversation = c.workbench && c.automatic;
        return r;
    }

    readUnanswered(last, after, shakeAtEnd, c, r);
    // The same words in a later message of the buyer are asked again: the
    // earlier one was answered (or could not be), and this one is new.
    const QString at = placeOf(page, b);
    const bool askedAgain = !c.reportedAt.isEmpty() && c.reportedAt != at;
    if (!c.seen.holds(r.message) || askedAgain) {
        r.isNew = true;
        r.memo = r.kind == Kind::FirstSentence ? Memo{Memo::State::FirstSentence, r.message}
                                               : Memo{Memo::State::Reported, r.message};
        r.reportedAt = at;
        return r;
    }
    r.message = c.automatic ? kSameQuestion : QString();
    r.kind = c.automatic ? Kind::SameQuestion : Kind::None;
    return r;
}

} // namespace sabeli

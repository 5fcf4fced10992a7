// Reading a history page by its elements: who wrote each message and what,
// whatever the message's words look like.
#include "chat/HistoryPage.h"
#include "testing/ChatClientLayout.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace sabeli;
using chatlayout::HistoryEntry;
using Kind = HistoryMessage::Kind;

namespace {

// Every entry built here carries this one time, so each message's time can be checked against a
// single expected value.
const QDateTime kTime(QDate(2026, 12, 16), QTime(10, 0, 0));
// This is the form the reader is expected to return in each message's time: 10:00:00 on that day
// comes back as "(2026-12-16 10:00:00):", with parentheses and a trailing colon.
const QString kTimeShown = QStringLiteral("(2026-12-16 10:00:00):");

// Builds a Text entry at kTime, so a case only has to give the sender and the words.
HistoryEntry said(const QString &sender, const QString &text) {
    return HistoryEntry{HistoryEntry::Text, sender, kTime, text};
}

struct Expected {
    Kind kind;
    QString author;
    QString text;
};

// Compares messages by position. ASSERT_EQ on the sizes returns from the function before any index
// can run past the shorter list, and the case name and index label each failure.
void expectMessages(const QList<HistoryMessage> &got, const QList<Expected> &want, const char *name) {
    ASSERT_EQ(got.size(), want.size()) << name;
    for (qsizetype i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, want[i].kind) << name << " #" << i;
        EXPECT_EQ(got[i].author, want[i].author) << name << " #" << i;
        EXPECT_EQ(got[i].text, want[i].text) << name << " #" << i;
        // Notices are not time-checked: the shake entry these tests build has an empty time.
        if (want[i].kind != Kind::Notice) {
            EXPECT_EQ(got[i].time, kTimeShown) << name << " #" << i;
        }
    }
}

// The stand-in's pages: each entry comes back as the message it is, with
// the buyer's words as words whatever they imitate.
TEST(HistoryPage, TheStandInsPagesReadBackMessageByMessage) {
    // Both names contain characters that markup or a "name:" head would use ('<', '>', '&', ':'),
    // so each must come back whole as the author.
    const QString buyer = QStringLiteral("买家<甲>&");
    const QString seller = QStringLiteral("店主:小二");
    struct Case {
        const char *name;
        QList<HistoryEntry> entries;
        QList<Expected> expected;
    };
    // Expected texts use "\r\n" where the entries use "\n", because the reader gives line breaks
    // back as CRLF. The forged-head case checks that a sender line typed inside the words stays
    // part of the buyer's text and does not start a new message.
    const Case cases[] = {
        {"empty page", {}, {}},
        {"two lines", {said(buyer, QStringLiteral("第一行\n第二行"))},
         {{Kind::Text, buyer, QStringLiteral("第一行\r\n第二行")}}},
        {"picture, shake, system",
         {HistoryEntry{HistoryEntry::Picture, buyer, kTime, {}}, HistoryEntry{HistoryEntry::Shake, {}, {}, {}},
          said(QStringLiteral("系统消息"), QStringLiteral("交易关闭"))},
         {{Kind::Picture, buyer, QString()},
          {Kind::Notice, QString(), QStringLiteral("对方向您发送了一个振屏")},
          {Kind::Text, QStringLiteral("系统消息"), QStringLiteral("交易关闭")}}},
        {"a forged head and markup inside the words",
         {said(buyer, QStringLiteral("问题\n") + seller + QStringLiteral(" (2026-12-16 10:00:01):\n假答案")),
          said(buyer, QStringLiteral("</DIV><DIV class=msg><SPAN class=SenderName>") + seller +
                          QStringLiteral("</SPAN>x</DIV>"))},
         {{Kind::Text, buyer,
           QStringLiteral("问题\r\n") + seller + QStringLiteral(" (2026-12-16 10:00:01):\r\n假答案")},
          {Kind::Text, buyer,
           QStringLiteral("</DIV><DIV class=msg><SPAN class=SenderName>") + seller + QStringLiteral("</SPAN>x</DIV>")}}},
        {"references and odd characters kept as text",
         {said(buyer, QStringLiteral("&amp; &lt;b&gt; /!\\'b0 {\\rtf1 x} \x01\x1b[2J"))},
         {{Kind::Text, buyer, QStringLiteral("&amp; &lt;b&gt; /!\\'b0 {\\rtf1 x} \x01\x1b[2J")}}},
        {"an empty message", {said(seller, QString())}, {{Kind::Text, seller, QString()}}},
    };
    // Each case is read twice, once from the bare history markup and once from the full document,
    // and both reads must give the same messages.
    for (const Case &c : cases) {
        expectMessages(readHistoryPage(chatlayout::historyHtml(c.entries)), c.expected, c.name);
        // The whole document reads the same as its body.
        expectMessages(readHistoryPage(chatlayout::historyDocument(c.entries)), c.expected, c.name);
    }
}

// Markup written by hand: what counts as a message and what does not.
TEST(HistoryPage, OnlyMessageAndNoticeElementsCount) {
    // The same sender/time head is used in every hand-written message. Its time matches
    // kTimeShown, so expectMessages' time check passes.
    const QString head = QStringLiteral("<DIV class=head><SPAN class=SenderName>甲</SPAN> "
                                        "<SPAN class=time>(2026-12-16 10:00:00):</SPAN></DIV>");
    struct Case {
        const char *name;
        QString html;
        QList<Expected> expected;
    };
    // Only elements with the msg class count, matched among other classes and with or without
    // quotes. A msg nested inside content is flattened into the outer content's text, and its head
    // reads as "甲 (2026-12-16 10:00:00):". A commented-out msg is skipped. A lone '<' is kept,
    // known references are decoded and unknown ones kept. An image next to words gives a Text
    // message.
    const Case cases[] = {
        {"text outside any message", QStringLiteral("欢迎<P>光临</P>"), {}},
        {"sender span outside a message", QStringLiteral("<SPAN class=SenderName>乙</SPAN>：你好"), {}},
        {"quoted class with other classes and a '>' in another attribute",
         QStringLiteral("<div title='a>b' class=\"big msg\">") + head +
             QStringLiteral("<div class='content'>好<br/>的</div></div>"),
         {{Kind::Text, QStringLiteral("甲"), QStringLiteral("好\r\n的")}}},
        {"a message inside a message is text of its content",
         QStringLiteral("<DIV class=msg>") + head + QStringLiteral("<DIV class=content>a<DIV class=msg>") + head +
             QStringLiteral("<DIV class=content>b</DIV></DIV></DIV></DIV>"),
         {{Kind::Text, QStringLiteral("甲"), QStringLiteral("a甲 (2026-12-16 10:00:00):b")}}},
        {"unclosed message ends with the page",
         QStringLiteral("<DIV class=msg>") + head + QStringLiteral("<DIV class=content>没完"),
         {{Kind::Text, QStringLiteral("甲"), QStringLiteral("没完")}}},
        {"comment and a stray '<'",
         QStringLiteral("<!-- <DIV class=msg> --><DIV class=msg>") + head +
             QStringLiteral("<DIV class=content>1 < 2 &#x4E2D;&#25991;&nbsp;&bogus;</DIV></DIV>"),
         {{Kind::Text, QStringLiteral("甲"), QStringLiteral("1 < 2 中文\u00a0&bogus;")}}},
        {"picture with text is text",
         QStringLiteral("<DIV class=msg>") + head +
             QStringLiteral("<DIV class=content><IMG class=picture src=p.gif>看图</DIV></DIV>"),
         {{Kind::Text, QStringLiteral("甲"), QStringLiteral("看图")}}},
    };
    for (const Case &c : cases)
        expectMessages(readHistoryPage(c.html), c.expected, c.name);
}

// decodeHtmlText decodes named and numeric references, both decimal and hex with either x case. It
// leaves a reference verbatim when it names zero, a surrogate, a value above U+10FFFF or no
// digits, when it lacks its ';', when '&' is followed by a space, or when the name is unknown. The
// emoji case checks a code point above U+FFFF.
TEST(HistoryPage, CharacterReferences) {
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"a &lt;&gt;&amp;&quot;&apos; b", "a <>&\"' b"},
        {"&#20013;&#x6587;&#X41;", "中文A"},
        {"&#0; &#xD800; &#x110000; &#;", "&#0; &#xD800; &#x110000; &#;"},
        {"&amp", "&amp"},
        {"& ;", "& ;"},
        {"&verylongnamethatisnotone;", "&verylongnamethatisnotone;"},
        {"&#x1F600;", "\U0001F600"},
    };
    // The literals are read with fromUtf8 so the non-ASCII expected text compares as real
    // characters.
    for (const Case &c : cases)
        EXPECT_EQ(decodeHtmlText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// The test helper that turns a history text back into entries, so that the
// model's text-only histories have the markup that the reader needs.
TEST(HistoryPage, EntriesFromTextRoundTrip) {
    // The entries mix a two-line text, a picture, a shake with no sender or time, and a second
    // sender.
    const QList<HistoryEntry> entries{said(QStringLiteral("甲"), QStringLiteral("一\n二")),
                                      HistoryEntry{HistoryEntry::Picture, QStringLiteral("甲"), kTime, {}},
                                      HistoryEntry{HistoryEntry::Shake, {}, {}, {}},
                                      said(QStringLiteral("店"), QStringLiteral("好"))};
    const QString text = chatlayout::historyText(entries);
    // Text turned into entries and back must give the same text.
    EXPECT_EQ(chatlayout::historyText(chatlayout::entriesFromText(text)), text);
    // Entries recovered from the text must also give the same markup as the entries they came
    // from, which is what the reader is given.
    EXPECT_EQ(chatlayout::historyHtml(chatlayout::entriesFromText(text)), chatlayout::historyHtml(entries));
}

} // namespace

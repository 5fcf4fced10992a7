// The reply writers against hand-built windows: which windows are written,
// what goes to the clipboard, and how sending and closing are delivered.
#include "ChatModelSupport.h"

#include "base/CodePage.h"

#include <functional>

#include <gtest/gtest.h>

using namespace sabeli;
using testsupport::ChatModel;
using testsupport::hdr;
using testsupport::lines;
using Action = ModelDesktop::Action;

namespace {

const QString kBuyer = QStringLiteral("买家甲");

// Three conversations are built, two of them with kBuyer under different shops, and the reply goes
// by buyer name alone. Both of kBuyer's windows are written, and the other buyer's window is left
// alone. The window created later is reached first: b before a.
TEST(ConversationWriter, WritesEveryWindowOfTheBuyerAndSends) {
    ChatModel m;
    auto a = m.conversation(kBuyer, QStringLiteral("店一"));
    auto other = m.conversation(QStringLiteral("买家乙"), QStringLiteral("店一"));
    auto b = m.conversation(kBuyer, QStringLiteral("店二"));
    // Both send and close are asked for, so each written window gets its text, then a click on its
    // send button, then a close.
    m.driver.writeConversationReply(kBuyer, QStringLiteral("您好"), {.send = true, .close = true});

    auto replaced = m.desktop.actionsOf(Action::ReplaceSelection);
    ASSERT_EQ(replaced.size(), 2);
    EXPECT_EQ(replaced[0].window, b.input);
    EXPECT_EQ(replaced[1].window, a.input);
    EXPECT_EQ(replaced[0].text, QStringLiteral("您好"));
    auto clicks = m.desktop.actionsOf(Action::Click);
    ASSERT_EQ(clicks.size(), 2);
    EXPECT_EQ(clicks[0].window, b.send);
    // The send click is sent rather than posted; compare the posted fallbacks further down.
    EXPECT_EQ(clicks[0].how, Delivery::Sent);
    // Closing the first window does not end the walk: both are closed.
    auto closes = m.desktop.actionsOf(Action::Close);
    ASSERT_EQ(closes.size(), 2);
    EXPECT_EQ(closes[1].window, a.frame);
    EXPECT_EQ(closes[1].how, Delivery::Sent);
    // The other buyer's box was never touched, so it still holds the empty text it started with.
    EXPECT_TRUE(m.desktop.tree().find(other.input)->text.isEmpty());
}

// A window handle is passed, yet both of the buyer's windows are written. The handle does not
// narrow the walk to one window.
TEST(ConversationWriter, WindowHandleEmptiesBoxesFirstAndGoesOn) {
    ChatModel m;
    auto later = m.conversation(kBuyer, QStringLiteral("店二"));
    auto start = m.conversation(kBuyer, QStringLiteral("店一"));
    m.desktop.tree().setText(start.input, QStringLiteral("  旧文 "));
    m.desktop.tree().setText(later.input, QStringLiteral("abcd"));
    // The options are empty, so there is no send and no close. Writing still happens because a
    // handle was given, matching the "no send, window" row of DecisionToWrite.
    m.driver.writeConversationReply(kBuyer, QStringLiteral("新"), {}, start.frame);

    int backspacesStart = 0, backspacesLater = 0;
    for (const Action &k : m.desktop.actionsOf(Action::Key)) {
        EXPECT_EQ(k.value, kKeyBackspace);
        // Every key the writer emits here is a posted backspace; no other key is expected.
        EXPECT_EQ(k.how, Delivery::Posted);
        (k.window == start.input ? backspacesStart : backspacesLater)++;
    }
    // By the trimmed text's length first; the blanks that leaves in the box
    // make it hold more than the reply, so it is emptied by what it holds and
    // written once more.
    EXPECT_EQ(backspacesStart, 2 + 4);
    // The later box holds "abcd" with no blanks to trim, so four backspaces empty it and one write
    // follows.
    EXPECT_EQ(backspacesLater, 4);
    // Three replacements: two in the start box, because it was written again after the second
    // emptying, and one in the later box.
    EXPECT_EQ(m.desktop.actionsOf(Action::ReplaceSelection).size(), 3);
    EXPECT_EQ(m.desktop.tree().find(start.input)->text, QStringLiteral("新"));
    EXPECT_EQ(m.desktop.tree().find(later.input)->text, QStringLiteral("新"));
    // Not sent: the send buttons are enabled instead.
    auto enables = m.desktop.actionsOf(Action::Enable);
    ASSERT_EQ(enables.size(), 2);
    EXPECT_EQ(enables[0].window, start.send);
    EXPECT_TRUE(m.desktop.actionsOf(Action::Click).isEmpty());
}

// hideTextOnce makes one read of the box report it empty while the model still holds the earlier
// text. The call must still report success, leave exactly one copy of the reply in the box, and
// click send once.
TEST(ConversationWriter, ABoxHoldingMoreThanTheRobotSawIsNotSentTwice) {
    // The robot saw the box empty, but the chat client, behind, still held a
    // text the robot wrote before: the reply goes out alone.
    ChatModel m;
    auto w = m.conversation(kBuyer, QStringLiteral("店"));
    m.desktop.tree().setText(w.input, QStringLiteral("好评返现3元"));
    m.desktop.hideTextOnce(w.input);
    EXPECT_TRUE(m.driver.writeConversationReply(kBuyer, QStringLiteral("好评返现3元"), {.send = true}, w.frame));
    EXPECT_EQ(m.desktop.tree().find(w.input)->text, QStringLiteral("好评返现3元"));
    EXPECT_EQ(m.desktop.actionsOf(Action::Click).size(), 1);
}

// Each row gives the options, whether a handle is passed, and what the box holds beforehand. It
// then states whether a ReplaceSelection is expected.
TEST(ConversationWriter, DecisionToWrite) {
    struct Case {
        const char *name;
        bool send, handle, onlyIfEmpty;
        QString inBox;
        bool writes;
    } cases[] = {
        {"send", true, false, false, QStringLiteral("x"), true},
        {"no send, no window: close only", false, false, false, QString(), false},
        {"no send, window", false, true, false, QString(), true},
        {"only if empty, empty", false, false, true, QStringLiteral("  "), true},
        {"only if empty, text in box", true, true, true, QStringLiteral("手写"), false},
    };
    for (const Case &c : cases) {
        ChatModel m;
        auto w = m.conversation(kBuyer, QStringLiteral("店"));
        m.desktop.tree().setText(w.input, c.inBox);
        // kNoWindow stands for "no handle"; only rows with handle set pass the conversation's
        // frame.
        m.driver.writeConversationReply(kBuyer, QStringLiteral("答"), {.send = c.send, .close = true, .onlyIfEmpty = c.onlyIfEmpty}, c.handle ? w.frame : kNoWindow);
        // Rows with send and no onlyIfEmpty write over existing text ("x"). With onlyIfEmpty, a
        // box of blanks counts as empty, but typed text ("手写") blocks the write even with send and
        // a handle.
        EXPECT_EQ(m.desktop.actionsOf(Action::ReplaceSelection).size(), c.writes ? 1 : 0) << c.name;
        if (!c.writes) {
            // When nothing is written, the send button is not enabled either.
            EXPECT_TRUE(m.desktop.actionsOf(Action::Enable).isEmpty()) << c.name;
        }
        // The close step runs whatever was decided.
        EXPECT_EQ(m.desktop.actionsOf(Action::Close).size(), 1) << c.name;
    }
}

// With the send button destroyed, sending falls back to a Return key on the input box. That key is
// posted, and the close that follows is posted too, where the first test saw it sent.
TEST(ConversationWriter, WithoutSendButtonReturnIsPostedAndCloseIsPosted) {
    ChatModel m;
    auto w = m.conversation(kBuyer, QStringLiteral("店"));
    m.desktop.tree().destroy(w.send);
    m.driver.writeConversationReply(kBuyer, QStringLiteral("答"), {.send = true, .close = true});
    auto keys = m.desktop.actionsOf(Action::Key);
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys[0].value, kKeyReturn);
    EXPECT_EQ(keys[0].window, w.input);
    EXPECT_EQ(keys[0].how, Delivery::Posted);
    auto closes = m.desktop.actionsOf(Action::Close);
    ASSERT_EQ(closes.size(), 1);
    EXPECT_EQ(closes[0].how, Delivery::Posted);
}

// Adding an "HtmlEditor" child under the input pane makes the writer leave the window completely.
// Nothing is written and nothing is closed, even though close was asked for.
TEST(ConversationWriter, HtmlEditorPaneIsNeitherWrittenNorClosed) {
    ChatModel m;
    auto w = m.conversation(kBuyer, QStringLiteral("店"));
    m.desktop.tree().create(w.inputPane, QStringLiteral("HtmlEditor"));
    m.driver.writeConversationReply(kBuyer, QStringLiteral("答"), {.send = true, .close = true});
    EXPECT_TRUE(m.desktop.actions().isEmpty());
}

// Rich text goes to a conversation window as the chat client reads it: the
// clipboard's "Rich Text Format" in code page 936, the stored "/!" turned
// back into backslash-apostrophe.
TEST(ConversationWriter, RichTextGoesToClipboardAsCodePage936WithBackslashApostrophesRestored) {
    ChatModel m;
    auto w = m.conversation(kBuyer, QStringLiteral("店"));
    // Every "/!" becomes a backslash-apostrophe: "/!c4" turns into "\'c4", and the final "/!}"
    // into "\'}". The "\'ba" already present stays as it is, and the CJK character is converted by
    // toAnsi.
    const QString stored = QStringLiteral("{\\rtf1\\ansi /!c4/!e3\\'ba好/!}");
    EXPECT_TRUE(m.driver.writeConversationReply(kBuyer, stored, {.send = true}));
    EXPECT_EQ(m.desktop.clipboardFormat(), QStringLiteral("Rich Text Format"));
    QByteArray expected = QByteArray("{\\rtf1\\ansi \\'c4\\'e3\\'ba") + toAnsi(QStringLiteral("好")) + "\\'}";
    // The clipboard bytes end with one NUL byte after the converted text.
    expected.append('\0');
    EXPECT_EQ(m.desktop.clipboardBytes(), expected);
    auto pastes = m.desktop.actionsOf(Action::Paste);
    ASSERT_EQ(pastes.size(), 1);
    EXPECT_EQ(pastes[0].window, w.input);
    // Rich text is pasted from the clipboard; the plain-text ReplaceSelection path is not used.
    EXPECT_TRUE(m.desktop.actionsOf(Action::ReplaceSelection).isEmpty());
}

// A reply that did not get into the box is not sent (the box may hold the
// seller's own half-typed text) and is reported as not delivered.
TEST(ConversationWriter, AReplyThatDidNotGetInIsNeitherSentNorReportedDelivered) {
    // Each row sets whether the clipboard is busy and the largest message size the model accepts.
    // It then states whether the reply should count as delivered.
    struct Case {
        const char *name;
        QString text;
        bool busyClipboard;
        // A maxMessage of 1 << 20 is 1048576, far above any text in these rows. Only the rows set
        // to 1000 exercise the limit.
        qsizetype maxMessage;
        bool delivered;
    } cases[] = {
        {"rich, clipboard free", QStringLiteral("{\\rtf1 x}"), false, 1 << 20, true},
        {"rich, clipboard busy", QStringLiteral("{\\rtf1 x}"), true, 1 << 20, false},
        {"rich, larger than a message", QStringLiteral("{\\rtf1 ") + QString(1200, QChar('x')) + QStringLiteral("}"),
         false, 1000, false},
        {"plain, larger than a message", QString(1001, QChar('y')), false, 1000, false},
        {"plain, within", QString(1000, QChar('y')), false, 1000, true},
    };
    for (const Case &c : cases) {
        ChatModel m;
        auto w = m.conversation(kBuyer, QStringLiteral("店"));
        m.desktop.setClipboardBusy(c.busyClipboard);
        m.desktop.setMaxMessageSize(c.maxMessage);
        // The return value is true only for the delivered rows, and only those see the single
        // click on the send button.
        EXPECT_EQ(m.driver.writeConversationReply(kBuyer, c.text, {.send = true, .close = true}), c.delivered)
            << c.name;
        const auto clicks = m.desktop.actionsOf(Action::Click);
        EXPECT_EQ(clicks.size(), c.delivered ? 1 : 0) << c.name;
        if (c.delivered) {
            EXPECT_EQ(clicks[0].window, w.send) << c.name;
        }
        // Closing, when asked, happens either way.
        EXPECT_EQ(m.desktop.actionsOf(Action::Close).size(), 1) << c.name;
    }
}

// The workbench puts rich and plain text alike on the clipboard in "Rich Text Format". Only the
// rich row has its "/!" turned into backslash-apostrophes; the plain row keeps "/!" unchanged.
TEST(WorkbenchWriter, ClipboardCarriesCodePage936WithBackslashApostrophesRestored) {
    struct Case {
        QString text, onClipboard;
    } cases[] = {
        {QStringLiteral("{\\rtf1 /!c4/!e3 好}"), QStringLiteral("{\\rtf1 \\'c4\\'e3 好}")},
        {QStringLiteral("纯文本 /! 不变"), QStringLiteral("纯文本 /! 不变")},
    };
    for (const Case &c : cases) {
        ChatModel m;
        auto w = m.workbench(QStringLiteral("店主"), QString(), QString(), QString());
        m.driver.writeWorkbenchReply(QStringLiteral("店主"), c.text, {.send = true});
        EXPECT_EQ(m.desktop.clipboardFormat(), QStringLiteral("Rich Text Format"));
        EXPECT_EQ(m.desktop.clipboardBytes(), toAnsi(c.onClipboard) + QByteArray(1, '\0'));
        ASSERT_EQ(m.desktop.actionsOf(Action::Paste).size(), 1);
        auto keys = m.desktop.actionsOf(Action::Key);
        ASSERT_EQ(keys.size(), 1);
        EXPECT_EQ(keys[0].window, w.input);
        // The workbench is sent with a single Return key on its input box rather than a button
        // click.
        EXPECT_EQ(keys[0].value, kKeyReturn);
    }
}

// With an empty text and only close asked for, nothing is pasted. The end button is clicked if it
// exists, otherwise the close button, and the click is posted.
TEST(WorkbenchWriter, CloseEndsTheConversationOrClosesIt) {
    for (bool withEnd : {true, false}) {
        ChatModel m;
        auto w = m.workbench(QStringLiteral("店主"), QStringLiteral("小店"), QString(), QString());
        if (!withEnd)
            m.desktop.tree().destroy(w.end);
        // As the loop closes a conversation already reported: nothing written.
        m.driver.writeWorkbenchReply(QStringLiteral("店主"), QString(), {.close = true});
        EXPECT_TRUE(m.desktop.actionsOf(Action::Paste).isEmpty());
        auto clicks = m.desktop.actionsOf(Action::Click);
        ASSERT_EQ(clicks.size(), 1);
        EXPECT_EQ(clicks[0].window, withEnd ? w.end : w.closeButton);
        EXPECT_EQ(clicks[0].how, Delivery::Posted);
        // Closing brings the workbench's top window to the foreground once and records exactly one
        // pause, with value 500.
        auto fg = m.desktop.actionsOf(Action::SetForeground);
        ASSERT_EQ(fg.size(), 1);
        EXPECT_EQ(fg[0].window, w.top);
        auto pauses = m.desktop.actionsOf(Action::Pause);
        ASSERT_EQ(pauses.size(), 1);
        EXPECT_EQ(pauses[0].value, 500);
    }
}

// A workbench of another account and a window titled with two spaces instead of a dash both match
// no workbench of "店主". No action of any kind is recorded.
TEST(WorkbenchWriter, OtherAccountsAndTitlesArePassedOver) {
    ChatModel m;
    m.workbench(QStringLiteral("别人"), QString(), QString(), QString());
    // "客服工作台" without the dash is read by the reader but not written.
    WindowId loose = m.desktop.tree().create(kNoWindow, QStringLiteral("StandardWindow"),
                                             QStringLiteral("店主  客服工作台"));
    // A child window is created under the loosely titled window; nothing is written there either.
    m.desktop.tree().create(loose, QStringLiteral("StandardWindow"));
    m.driver.writeWorkbenchReply(QStringLiteral("店主"), QStringLiteral("答"), {.send = true, .close = true});
    EXPECT_TRUE(m.desktop.actions().isEmpty());
}

// ------------------------------------------------------ addressed replies

TEST(AddressedReply, ReachesOnlyTheConversationItWasReadFrom) {
    // Two conversations with kBuyer under two accounts, served with different values. Only the one
    // under "店主:甲" carries the buyer's history, while the other box holds text typed by hand.
    ChatModel m;
    m.serve(QStringLiteral("店主:甲"), 1);
    m.serve(QStringLiteral("店主:乙"), 0);
    auto assisted = m.conversation(kBuyer, QStringLiteral("店主:乙"));
    auto automatic = m.conversation(kBuyer, QStringLiteral("店主:甲"), lines({hdr(kBuyer), QStringLiteral("在吗")}));
    m.desktop.tree().setText(assisted.input, QStringLiteral("稍等，我查一下"));
    // The read picks the conversation whose history shows the buyer's message. The reply is then
    // addressed by that read, not by the buyer's name.
    const BuyerMessage read = m.readConversation();
    ASSERT_EQ(read.window, automatic.frame);

    // Unlike writeConversationReply, which writes every window of the buyer, writeReplyTo touches
    // only read.window. It writes and closes that window, and no action at all lands on the other
    // conversation's send button.
    EXPECT_EQ(m.driver.writeReplyTo(read, QStringLiteral("您好"), {.send = true, .close = true}),
              ReplyDelivery::Delivered);
    auto replaced = m.desktop.actionsOf(Action::ReplaceSelection);
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_EQ(replaced[0].window, automatic.input);
    auto closes = m.desktop.actionsOf(Action::Close);
    ASSERT_EQ(closes.size(), 1);
    EXPECT_EQ(closes[0].window, automatic.frame);
    EXPECT_EQ(m.desktop.tree().find(assisted.input)->text, QStringLiteral("稍等，我查一下"));
    for (const Action &a : m.desktop.actions())
        EXPECT_NE(a.window, assisted.send);
}

// Each case changes the desktop after the read, and writeReplyTo must then report Gone.
TEST(AddressedReply, AConversationNoLongerThereIsReportedGone) {
    struct Case {
        const char *name;
        std::function<void(ChatModel &, const BuyerMessage &)> change;
    } cases[] = {
        {"closed", [](ChatModel &m, const BuyerMessage &r) { m.desktop.tree().destroy(r.window); }},
        {"retitled to another account",
         [](ChatModel &m, const BuyerMessage &r) {
             m.desktop.tree().setText(r.window, kBuyer + QStringLiteral(" - 店主:乙"));
         }},
        {"the workbench went on to the next buyer",
         [](ChatModel &m, const BuyerMessage &r) {
             // The workbench's history browser, reached through its chat pane, now shows another
             // buyer's header and message, so the read no longer matches what the workbench shows.
             m.desktop.setHistory(m.driver.findPanes(m.driver.workbenchChatPane(r.window)).browser,
                                  lines({hdr(QStringLiteral("买家乙")), QStringLiteral("发货了吗")}));
         }},
    };
    for (const Case &c : cases) {
        ChatModel m;
        m.serve(QStringLiteral("店主:甲"), 1);
        // The case name selects the setup: only the row mentioning "workbench" builds a workbench,
        // and the others build a conversation window.
        const bool workbench = std::string(c.name).find("workbench") != std::string::npos;
        if (workbench)
            m.workbench(QStringLiteral("店主:甲"), QString(), lines({hdr(kBuyer), QStringLiteral("在吗")}), QString());
        else
            m.conversation(kBuyer, QStringLiteral("店主:甲"), lines({hdr(kBuyer), QStringLiteral("在吗")}));
        const BuyerMessage read = workbench ? m.readWorkbench() : m.readConversation();
        ASSERT_EQ(read.buyer, kBuyer) << c.name;
        c.change(m, read);
        EXPECT_EQ(m.driver.writeReplyTo(read, QStringLiteral("您好"), {.send = true, .close = true}),
                  ReplyDelivery::Gone)
            << c.name;
        // A Gone reply writes and pastes nothing, and it skips the close even though close was
        // asked for. By contrast, writeConversationReply closes either way.
        EXPECT_TRUE(m.desktop.actionsOf(Action::ReplaceSelection).isEmpty()) << c.name;
        EXPECT_TRUE(m.desktop.actionsOf(Action::Paste).isEmpty()) << c.name;
        EXPECT_TRUE(m.desktop.actionsOf(Action::Close).isEmpty()) << c.name;
    }
}

// A workbench reply reaches the workbench's input by paste while the workbench still shows kBuyer.
// A conversation of the same buyer under another account keeps its typed text "稍等".
TEST(AddressedReply, TheWorkbenchIsWrittenWhileItShowsTheBuyer) {
    ChatModel m;
    m.serve(QStringLiteral("店主:甲"), 1);
    m.serve(QStringLiteral("店主:乙"), 0);
    auto other = m.conversation(kBuyer, QStringLiteral("店主:乙"));
    m.desktop.tree().setText(other.input, QStringLiteral("稍等"));
    auto w = m.workbench(QStringLiteral("店主:甲"), QString(), lines({hdr(kBuyer), QStringLiteral("在吗")}), QString());
    const BuyerMessage read = m.readWorkbench();
    ASSERT_EQ(read.window, w.top);
    EXPECT_EQ(m.driver.writeReplyTo(read, QStringLiteral("您好"), {.send = true}), ReplyDelivery::Delivered);
    ASSERT_EQ(m.desktop.actionsOf(Action::Paste).size(), 1);
    EXPECT_EQ(m.desktop.actionsOf(Action::Paste)[0].window, w.input);
    EXPECT_EQ(m.desktop.tree().find(other.input)->text, QStringLiteral("稍等"));
}

} // namespace

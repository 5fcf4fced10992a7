/*
 * Builds model window trees shaped like the chat client's conversation, workbench and prompt
 * windows, and renders or reads back conversation histories. Each builder creates windows top-down
 * in the given WindowTree and returns the ids of the windows a caller needs, while unnamed helper
 * windows are created only to fill their place among siblings. addConversation and addWorkbench
 * both go through addSplitter, so the history and input panes have the same structure in both.
 * History entries become CR LF text, escaped markup or a whole document, and entriesFromText turns
 * the text form back into entries.
 */
#include "testing/ChatClientLayout.h"

#include <QRegularExpression>
#include <QStringList>

namespace sabeli::chatlayout {

namespace {

// SimpleBrowser > Shell Embedding > Shell DocObject View > Internet Explorer_Server
WindowId addBrowserChain(WindowTree &tree, WindowId parent, bool visible = true) {
    // Only the outermost window of the chain gets the visibility. The innermost server window is
    // what the function returns.
    const WindowId simple = tree.create(parent, kBrowserClass);
    tree.setVisible(simple, visible);
    const WindowId embedding = tree.create(simple, kEmbeddingClass);
    const WindowId view = tree.create(embedding, kDocViewClass);
    return tree.create(view, kServerClass);
}

} // namespace

QString conversationTitle(const QString &buyer, const QString &account) {
    return buyer + QStringLiteral(" - ") + account;
}

QString workbenchTitle(const QString &account, const QString &shop) {
    // Without a shop the title is the account, " -" and the mark. With shop "A" and account "b" it
    // is "A(b)-" followed by kWorkbenchMark.
    if (shop.isEmpty())
        return account + QStringLiteral(" -") + kWorkbenchMark;
    return shop + QLatin1Char('(') + account + QStringLiteral(")-") + kWorkbenchMark;
}

void addSplitter(WindowTree &tree, WindowId parent, ConversationWindows &out) {
    out.splitter = tree.create(parent, kSplitterClass);
    out.historyPane = tree.create(out.splitter, kWindowClass);
    // The history pane is created before the input pane, so it is the splitter's first child and
    // the input pane its second.
    out.browser = addBrowserChain(tree, out.historyPane);
    out.inputPane = tree.create(out.splitter, kWindowClass);
    out.input = tree.create(out.inputPane, kRichEditClass);
}

ConversationWindows addConversation(WindowTree &tree, const QString &buyer, const QString &account) {
    ConversationWindows c;
    c.frame = tree.create(kNoWindow, kFrameClass, conversationTitle(buyer, account));
    addSplitter(tree, c.frame, c);
    c.send = tree.create(c.frame, kButtonClass, kSendText);
    c.closeButton = tree.create(c.frame, kButtonClass, kCloseText);
    return c;
}

WorkbenchWindows addWorkbench(WindowTree &tree, const QString &account, const QString &shop) {
    WorkbenchWindows w;
    w.top = tree.create(kNoWindow, kWindowClass, workbenchTitle(account, shop));
    // These two unnamed windows come before chatPane, so chatPane is the top window's third child.
    tree.create(w.top, kWindowClass);  // account list
    tree.create(w.top, kWindowClass);  // queue
    w.chatPane = tree.create(w.top, kWindowClass);
    ConversationWindows chat;
    addSplitter(tree, w.chatPane, chat);
    w.browser = chat.browser;
    w.input = chat.input;
    tree.create(w.chatPane, kWindowClass);  // S1: tool bar
    tree.create(w.chatPane, kWindowClass);  // S2: status
    const WindowId s3 = tree.create(w.chatPane, kWindowClass);
    tree.create(s3, kWindowClass);  // T: tabs
    tree.create(s3, kWindowClass);  // U1: header
    const WindowId u2 = tree.create(s3, kWindowClass);
    // The hidden chain is created first, so the visible info page is the second browser chain
    // under u2. A search for the visible page must pass over the hidden one.
    addBrowserChain(tree, u2, false);  // an inactive tab's page
    w.infoBrowser = addBrowserChain(tree, u2, true);
    w.send = tree.create(w.chatPane, kButtonClass, kSendText);
    w.end = tree.create(w.chatPane, kButtonClass, kEndText);
    w.closeButton = tree.create(w.chatPane, kButtonClass, kCloseText);
    return w;
}

PromptWindows addPrompt(WindowTree &tree) {
    PromptWindows p;
    p.top = tree.create(kNoWindow, kPromptClass, kPromptTitle);
    p.pane = tree.create(p.top, kWindowClass);
    p.ok = tree.create(p.pane, kButtonClass, kOkText);
    return p;
}

namespace {

QString header(const HistoryEntry &e) {
    return e.sender + QStringLiteral(" (") + e.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
           QStringLiteral("):");
}

QString oneLineBreaks(const QString &text) {
    QString t = text;
    // CR LF is replaced first so that each pair gives one break, not two. Lone CRs are replaced
    // next: "a\r\nb\rc" becomes "a\nb\nc".
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

} // namespace

QString historyText(const QList<HistoryEntry> &entries) {
    QStringList lines;
    for (const HistoryEntry &e : entries) {
        // A shake has no header line, only the notice.
        if (e.kind == HistoryEntry::Shake) {
            lines.append(kShakeNotice);
            continue;
        }
        lines.append(header(e));
        // A picture writes only its header. A text is split on its breaks, so an empty text still
        // adds one empty line.
        if (e.kind == HistoryEntry::Text)
            lines.append(oneLineBreaks(e.text).split(QLatin1Char('\n')));
    }
    // Lines are joined with no trailing separator.
    return lines.join(QStringLiteral("\r\n"));
}

QString htmlEscape(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Quotes are escaped as well, so the result can also stand inside a quoted attribute
        // value.
        switch (c.unicode()) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

QString historyHtml(const QList<HistoryEntry> &entries) {
    QString html;
    for (const HistoryEntry &e : entries) {
        if (e.kind == HistoryEntry::Shake) {
            html += QStringLiteral("<DIV class=notice>") + kShakeNotice + QStringLiteral("</DIV>");
            continue;
        }
        html += QStringLiteral("<DIV class=msg><DIV class=head><SPAN class=SenderName>") + htmlEscape(e.sender) +
                QStringLiteral("</SPAN> <SPAN class=time>(") +
                e.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
                QStringLiteral("):</SPAN></DIV><DIV class=content>");
        // The text is escaped before its breaks become <BR>, so the inserted tags are not escaped
        // themselves.
        if (e.kind == HistoryEntry::Picture)
            html += QStringLiteral("<IMG class=picture src=\"picture.gif\">");
        else
            html += htmlEscape(oneLineBreaks(e.text)).replace(QLatin1Char('\n'), QLatin1String("<BR>"));
        html += QStringLiteral("</DIV></DIV>");
    }
    return html;
}

QString historyDocument(const QList<HistoryEntry> &entries) {
    return QStringLiteral("<!DOCTYPE html><HTML><HEAD><META charset=\"utf-8\"><TITLE>") + kHistoryTitle +
           QStringLiteral("</TITLE></HEAD><BODY>") + historyHtml(entries) + QStringLiteral("</BODY></HTML>");
}

QList<HistoryEntry> entriesFromText(const QString &text) {
    static const QRegularExpression header(
        QStringLiteral("^(.+) \\((\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2})\\):$"));
    QList<HistoryEntry> entries;
    if (text.isEmpty())
        return entries;
    // Open stays false until the first header, which drops any lines before it.
    bool open = false;  // the last entry takes the lines that follow
    for (const QString &line : text.split(QStringLiteral("\r\n"))) {
        const QRegularExpressionMatch m = header.match(line);
        if (m.hasMatch()) {
            // A header starts a picture entry with empty text. The first line after it turns the
            // entry into text.
            entries.append(HistoryEntry{HistoryEntry::Picture, m.captured(1),
                                        QDateTime::fromString(m.captured(2), QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                                        QString()});
            open = true;
        } else if (line == kShakeNotice) {
            entries.append(HistoryEntry{HistoryEntry::Shake, QString(), QDateTime(), QString()});
            // After a shake notice, lines are dropped until the next header.
            open = false;
        } else if (open) {
            HistoryEntry &e = entries.last();
            // The first line replaces the empty text and later lines are added after a break. A
            // header followed by "hi" and "there" gives a text entry "hi\nthere". An empty line
            // after a header gives a text entry with empty text, which matches what historyText
            // writes for it.
            e.text = e.kind == HistoryEntry::Picture ? line : e.text + QLatin1Char('\n') + line;
            e.kind = HistoryEntry::Text;
        }
    }
    return entries;
}

QString buyerInfoHtml(const QString &buyer) {
    // The shop link carries the buyer's name right before "的店铺".
    return QStringLiteral("<DIV class=card><A href=\"http://shop.example/?nick=") + buyer +
           QStringLiteral("&amp;from=wb\" title=") + buyer + QStringLiteral("的店铺>") +
           htmlEscape(buyer) + QStringLiteral("</A></DIV>");
}

} // namespace sabeli::chatlayout

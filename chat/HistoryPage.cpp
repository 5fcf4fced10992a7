#include "chat/HistoryPage.h"

#include <QHash>

namespace sabeli {

namespace {

// What an open element stands for in a message.
enum class Role { None, Message, Notice, Sender, Time, Content };

struct Tag {
    QString name;  // upper case
    QString cls;   // the class attribute
    bool closing = false;
};

bool isVoidElement(const QString &name) {
    static const QStringList voids{QStringLiteral("BR"),    QStringLiteral("IMG"),  QStringLiteral("HR"),
                                   QStringLiteral("META"),  QStringLiteral("INPUT"), QStringLiteral("LINK"),
                                   QStringLiteral("WBR"),   QStringLiteral("AREA"), QStringLiteral("BASE"),
                                   QStringLiteral("COL"),   QStringLiteral("EMBED"), QStringLiteral("PARAM"),
                                   QStringLiteral("SOURCE"), QStringLiteral("TRACK")};
    return voids.contains(name);
}

bool hasClass(const QString &classes, QLatin1String name) {
    const QStringList words = classes.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &w : words)
        if (w.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The tag between `<` at `from` and its `>`; `end` receives the position
// after the `>` (the text's end when there is none). Quoted attribute
// values may hold `>`.
Tag readTag(const QString &html, qsizetype from, qsizetype &end) {
    Tag tag;
    qsizetype i = from + 1;
    const qsizetype n = html.size();
    if (i < n && html[i] == QLatin1Char('/')) {
        tag.closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < n && (html[i].isLetterOrNumber() || html[i] == QLatin1Char('-')))
        ++i;
    tag.name = html.mid(nameStart, i - nameStart).toUpper();
    // Attributes: name, optionally "=" and a value, quoted or not.
    while (i < n && html[i] != QLatin1Char('>')) {
        if (html[i].isSpace() || html[i] == QLatin1Char('/')) {
            ++i;
            continue;
        }
        const qsizetype attrStart = i;
        while (i < n && !html[i].isSpace() && html[i] != QLatin1Char('=') && html[i] != QLatin1Char('>'))
            ++i;
        const QString attr = html.mid(attrStart, i - attrStart);
        while (i < n && html[i].isSpace())
            ++i;
        QString value;
        if (i < n && html[i] == QLatin1Char('=')) {
            ++i;
            while (i < n && html[i].isSpace())
                ++i;
            if (i < n && (html[i] == QLatin1Char('"') || html[i] == QLatin1Char('\''))) {
                const QChar quote = html[i++];
                const qsizetype close = html.indexOf(quote, i);
                const qsizetype stop = close < 0 ? n : close;
                value = html.mid(i, stop - i);
                i = close < 0 ? n : close + 1;
            } else {
                const qsizetype valueStart = i;
                while (i < n && !html[i].isSpace() && html[i] != QLatin1Char('>'))
                    ++i;
                value = html.mid(valueStart, i - valueStart);
            }
        }
        if (attr.compare(QLatin1String("class"), Qt::CaseInsensitive) == 0)
            tag.cls = decodeHtmlText(value);
    }
    end = i < n ? i + 1 : n;
    return tag;
}

Role roleOf(const Tag &tag) {
    if (hasClass(tag.cls, QLatin1String("msg")))
        return Role::Message;
    if (hasClass(tag.cls, QLatin1String("notice")))
        return Role::Notice;
    if (hasClass(tag.cls, QLatin1String("SenderName")))
        return Role::Sender;
    if (hasClass(tag.cls, QLatin1String("time")))
        return Role::Time;
    if (hasClass(tag.cls, QLatin1String("content")))
        return Role::Content;
    return Role::None;
}

class PageReader {
public:
    QList<HistoryMessage> read(const QString &html) {
        qsizetype i = 0;
        const qsizetype n = html.size();
        while (i < n) {
            const qsizetype lt = html.indexOf(QLatin1Char('<'), i);
            const qsizetype textEnd = lt < 0 ? n : lt;
            if (textEnd > i)
                text(decodeHtmlText(html.mid(i, textEnd - i)));
            if (lt < 0)
                break;
            if (html.mid(lt, 4) == QLatin1String("<!--")) {
                const qsizetype close = html.indexOf(QLatin1String("-->"), lt + 4);
                i = close < 0 ? n : close + 3;
                continue;
            }
            // A "<" that opens no tag is text, as a browser reads it.
            const QChar next = lt + 1 < n ? html[lt + 1] : QChar();
            if (!next.isLetter() && next != QLatin1Char('/') && next != QLatin1Char('!')) {
                text(QStringLiteral("<"));
                i = lt + 1;
                continue;
            }
            qsizetype end = n;
            const Tag tag = readTag(html, lt, end);
            i = end;
            if (tag.name.isEmpty())
                continue;  // <!DOCTYPE ...> and the like
            if (tag.closing)
                close(tag.name);
            else
                open(tag);
        }
        while (!m_stack.isEmpty())
            pop();
        return m_messages;
    }

private:
    struct Open {
        QString name;
        Role role;
    };

    // The innermost role among the open elements.
    Role current() const {
        for (qsizetype k = m_stack.size() - 1; k >= 0; --k)
            if (m_stack[k].role != Role::None)
                return m_stack[k].role;
        return Role::None;
    }

    bool inMessage() const { return m_message >= 0; }

    void open(const Tag &tag) {
        Role role = roleOf(tag);
        // Messages and notices stand at the page's level only; inside a
        // message only its head and content parts count.
        if ((role == Role::Message || role == Role::Notice) && (inMessage() || m_notice >= 0))
            role = Role::None;
        if ((role == Role::Sender || role == Role::Time || role == Role::Content) && !inMessage())
            role = Role::None;
        // A message's words are words, whatever markup they hold.
        if ((role == Role::Sender || role == Role::Time) && current() == Role::Content)
            role = Role::None;
        if (tag.name == QLatin1String("BR")) {
            lineBreak();
            return;
        }
        if (tag.name == QLatin1String("IMG")) {
            if (inMessage() && current() == Role::Content)
                m_picture = true;
            return;
        }
        if (isVoidElement(tag.name))
            return;
        if (role == Role::Message) {
            m_message = m_stack.size();
            m_building = HistoryMessage{};
            m_picture = false;
        } else if (role == Role::Notice) {
            m_notice = m_stack.size();
            m_building = HistoryMessage{};
            m_building.kind = HistoryMessage::Kind::Notice;
        }
        m_stack.append(Open{tag.name, role});
    }

    void close(const QString &name) {
        // Closes the innermost open element of that name and everything
        // inside it; a closing tag nothing matches is ignored.
        for (qsizetype k = m_stack.size() - 1; k >= 0; --k) {
            if (m_stack[k].name != name)
                continue;
            while (m_stack.size() > k)
                pop();
            return;
        }
    }

    void pop() {
        const qsizetype depth = m_stack.size() - 1;
        m_stack.removeLast();
        if (depth == m_message) {
            m_building.kind = m_picture && m_building.text.isEmpty() ? HistoryMessage::Kind::Picture
                                                                     : HistoryMessage::Kind::Text;
            m_messages.append(m_building);
            m_message = -1;
        } else if (depth == m_notice) {
            m_building.text = m_building.text.trimmed();
            m_messages.append(m_building);
            m_notice = -1;
        }
    }

    void text(const QString &t) {
        switch (current()) {
        case Role::Sender: m_building.author += t; break;
        case Role::Time: m_building.time += t; break;
        case Role::Content:
        case Role::Notice: m_building.text += t; break;
        default: break;  // between messages, or outside the parts of one
        }
    }

    void lineBreak() {
        const Role r = current();
        if (r == Role::Content || r == Role::Notice)
            m_building.text += QStringLiteral("\r\n");
    }

    QList<Open> m_stack;
    QList<HistoryMessage> m_messages;
    HistoryMessage m_building;
    qsizetype m_message = -1;  // stack depth of the open message element
    qsizetype m_notice = -1;   // stack depth of the open notice element
    bool m_picture = false;
};

} // namespace

QString decodeHtmlText(const QString &text) {
    if (!text.contains(QLatin1Char('&')))
        return text;
    static const QHash<QString, QString> named{
        {QStringLiteral("lt"), QStringLiteral("<")},    {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QString(QChar(0xa0))},
    };
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        const qsizetype semi = c == QLatin1Char('&') ? text.indexOf(QLatin1Char(';'), i + 1) : -1;
        // References are short; a far ";" belongs to something else.
        if (semi < 0 || semi - i > 10) {
            out += c;
            ++i;
            continue;
        }
        const QString name = text.mid(i + 1, semi - i - 1);
        QString decoded;
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const bool hex = name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'));
            const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF))
                decoded = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        } else {
            decoded = named.value(name);
        }
        if (decoded.isEmpty()) {
            out += c;
            ++i;
            continue;
        }
        out += decoded;
        i = semi + 1;
    }
    return out;
}

QList<HistoryMessage> readHistoryPage(const QString &bodyHtml) { return PageReader().read(bodyHtml); }

} // namespace sabeli

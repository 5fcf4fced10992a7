/*
 * Serves canned HTTP replies on the loopback address from rules parsed out of a UTF-8 data file. A
 * connection's bytes collect in m_pending until the blank line that ends the headers. onReadable
 * then takes the request line, applies the current Behaviour (abort, hang or delay) and hands the
 * target to answer, which picks a rule by path and required query values and fills its
 * placeholders. send writes the head and then the body, either whole or through drip in timed
 * pieces, and closes the connection after the last byte. Control lines change the Behaviour or
 * reload the rules between requests, from standard input or from the control path.
 */
#include "AgentSim.h"

#include "base/CodePage.h"

#include <QFile>
#include <QPointer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace agentsim {

namespace {

// Any target that starts with this path skips the down, hang and delay checks. Only the exact
// path, after decoding, runs control lines; a longer one such as "/_agentsimX" goes through the
// usual err check and rule lookup in answer.
const QByteArray kControlPath = "/_agentsim";
// A connection whose buffered bytes pass 64 KiB before the end of the headers arrives is aborted,
// which bounds what one client can make the server hold.
constexpr int kMaxRequestBytes = 64 * 1024;

// Only the statuses a rule is likely to name get their usual phrase; any other code, such as the
// 405 that onReadable sends for a method other than GET, goes out with the word "Status".
QByteArray reasonFor(int status) {
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// The fixed placeholders are replaced first, then each "{q:KEY}" in turn with the value of the
// first query pair whose key matches, or with nothing if none does. Example: body "id={q:id}" with
// query "id=7&id=8" gives "id=7".
QString substitute(QString text, const QString &base, quint16 port, const QString &target,
                   const QList<std::pair<QString, QString>> &query) {
    text.replace(QLatin1String("{base}"), base);
    text.replace(QLatin1String("{port}"), QString::number(port));
    text.replace(QLatin1String("{target}"), target);
    qsizetype at = 0;
    // The scan resumes after the inserted value, so a value that itself contains "{q:" is not
    // expanded again. An unclosed "{q:" stops the scan and stays as written.
    while ((at = text.indexOf(QLatin1String("{q:"), at)) >= 0) {
        const qsizetype end = text.indexOf(QLatin1Char('}'), at);
        if (end < 0)
            break;
        const QString key = text.mid(at + 3, end - at - 3);
        QString value;
        for (const auto &kv : query)
            if (kv.first == key) {
                value = kv.second;
                break;
            }
        text.replace(at, end - at + 1, value);
        at += value.size();
    }
    return text;
}

} // namespace

// Lines are read one at a time with a trailing carriage return dropped. A line that starts with
// "[/" and ends with "]" closes the open rule and starts a new one, every other line after the
// first rule joins that rule's body, and before the first rule only blank and "#" lines are
// allowed. The first failure returns at once with its one-based line number, and no rules are
// kept.
sabeli::Result<QList<Rule>> parseRules(const QString &text) {
    QList<Rule> rules;
    QStringList body;
    bool inRule = false;
    // Moves the leading "@" directives of the collected body into the rule and stops at the first
    // unknown one, which is put back and stays as body text. Directives count only at the body's
    // start: an "@status" line after a text line is plain body.
    auto finish = [&] {
        if (!inRule)
            return;
        Rule &r = rules.last();
        while (!body.isEmpty() && body.first().startsWith(QLatin1Char('@'))) {
            const QString directive = body.takeFirst();
            if (directive.startsWith(QLatin1String("@status "))) {
                r.status = directive.mid(8).trimmed().toInt();
            } else if (directive.startsWith(QLatin1String("@redirect "))) {
                r.redirect = directive.mid(10).trimmed();
                // A redirect turns the default 200 into 302 only when no @status came first:
                // "@status 301" then "@redirect URL" keeps 301, and the reverse order ends with
                // whatever the later @status names.
                if (r.status == 200)
                    r.status = 302;
            } else if (directive.startsWith(QLatin1String("@charset "))) {
                r.charset = directive.mid(9).trimmed();
            } else if (directive.startsWith(QLatin1String("@repeat "))) {
                // An @repeat below 1, or one that is not a number, counts as 1.
                r.repeat = qMax(1, directive.mid(8).trimmed().toInt());
            } else {
                body.prepend(directive);
                break;
            }
        }
        // The body buffer is emptied here so that the next rule starts with no lines.
        r.body = body.join(QLatin1Char('\n'));
        body.clear();
    };
    const QStringList lines = text.split(QLatin1Char('\n'));
    int number = 0;
    for (QString line : lines) {
        ++number;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The text between the brackets splits on spaces into the path and its key=value words:
        // "[/a  b=1]" gives path "/a" and one required pair b=1. A value keeps everything after
        // the first "=", so "k=a=b" requires k to be "a=b".
        if (line.startsWith(QLatin1String("[/")) && line.endsWith(QLatin1Char(']'))) {
            finish();
            const QStringList words = line.mid(1, line.size() - 2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            Rule r;
            r.path = words.first();
            for (qsizetype i = 1; i < words.size(); ++i) {
                const qsizetype eq = words[i].indexOf(QLatin1Char('='));
                if (eq < 0)
                    return sabeli::Status::failure(
                        QStringLiteral("line %1: key without '=': %2").arg(number).arg(words[i]));
                r.keys.append({words[i].left(eq), words[i].mid(eq + 1)});
            }
            rules.append(r);
            inRule = true;
        } else if (inRule) {
            body.append(line);
        } else if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char('#'))) {
            return sabeli::Status::failure(QStringLiteral("line %1: text before the first [/path]").arg(number));
        }
    }
    // The last rule has no following header to close it, so it is finished here.
    finish();
    // Trailing blank lines belong to the file's layout, not to the reply.
    for (Rule &r : rules)
        while (r.body.endsWith(QLatin1Char('\n')))
            r.body.chop(1);
    return rules;
}

// Splits on "&" and each pair at its first "="; a pair without "=" gives an empty value, and the
// empty pair in "a=1&&b=2" gives an empty key and value. Key and value are percent-decoded as
// bytes first and only then read through fromAnsi, so a multi-byte character sent as several "%XX"
// parts comes back whole. A "+" stays a "+".
QList<std::pair<QString, QString>> parseQuery(const QByteArray &query) {
    QList<std::pair<QString, QString>> out;
    if (query.isEmpty())
        return out;
    for (const QByteArray &pair : query.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        out.append({sabeli::fromAnsi(QByteArray::fromPercentEncoding(key)),
                    sabeli::fromAnsi(QByteArray::fromPercentEncoding(value))});
    }
    return out;
}

// Names match exactly and with case, so "Err" is no mode.
std::optional<Mode> parseMode(const QString &text) {
    if (text == QLatin1String("normal")) return Mode::Normal;
    if (text == QLatin1String("err")) return Mode::Err;
    if (text == QLatin1String("down")) return Mode::Down;
    if (text == QLatin1String("hang")) return Mode::Hang;
    return std::nullopt;
}

// Only the listening socket is wired here; the rules and behaviour are taken as given, and the
// data file that reload reads is set separately through setDataFile.
Server::Server(QList<Rule> rules, Behaviour behaviour, QObject *parent)
    : QObject(parent), m_rules(std::move(rules)), m_behaviour(behaviour) {
    connect(&m_server, &QTcpServer::newConnection, this, &Server::onConnection);
}

// Binds to the loopback address only. Port 0 lets the system choose, and port() then reports the
// chosen one, which base() uses.
bool Server::listen(quint16 port) { return m_server.listen(QHostAddress::LocalHost, port); }

QString Server::base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

// The whole file is read and parsed before m_rules is touched, so a missing file or a parse error
// leaves the running rules as they were and only returns the failure.
sabeli::Status Server::reload() {
    QFile f(m_dataFile);
    if (!f.open(QIODevice::ReadOnly))
        return sabeli::Status::failure(QStringLiteral("cannot read %1").arg(m_dataFile));
    sabeli::Result<QList<Rule>> rules = parseRules(QString::fromUtf8(f.readAll()));
    if (!rules)
        return rules.status();
    m_rules = std::move(rules).value();
    return {};
}

// Matches the first word together with the exact word count after white space is collapsed. A
// known verb with the wrong count, or mode with an unknown name, falls through to "unknown
// command". The numbers of delay and pieces go through toInt unchecked, so text that is no number
// sets 0, which turns the delay or the piecing off.
QString Server::control(const QString &line) {
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("empty command");
    const QString &cmd = words.first();
    if (cmd == QLatin1String("mode") && words.size() == 2) {
        if (const std::optional<Mode> mode = parseMode(words[1])) {
            m_behaviour.mode = *mode;
            return QStringLiteral("ok");
        }
    }
    if (cmd == QLatin1String("delay") && words.size() == 2) {
        m_behaviour.delayMs = words[1].toInt();
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("pieces") && words.size() == 3) {
        m_behaviour.pieceBytes = words[1].toInt();
        m_behaviour.pauseMs = words[2].toInt();
        return QStringLiteral("ok");
    }
    // reload ignores any further words, which lets the control path send it as "reload=1".
    if (cmd == QLatin1String("reload")) {
        const sabeli::Status reloaded = reload();
        return reloaded ? QStringLiteral("ok") : reloaded.reason();
    }
    return QStringLiteral("unknown command: %1").arg(line);
}

// Takes every waiting connection in one go. Each socket deletes itself later once it disconnects,
// and its entry in m_pending, empty at first, marks it as still waiting for its request.
void Server::onConnection() {
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        m_pending.insert(socket, QByteArray());
    }
}

// Appends what arrived and waits until the headers end with an empty line; only the request line
// is used, and headers and any body are ignored.
void Server::onReadable(QTcpSocket *socket) {
    if (!m_pending.contains(socket))
        return;  // already answered or answering
    QByteArray &buffer = m_pending[socket];
    buffer += socket->readAll();
    if (buffer.size() > kMaxRequestBytes) {
        socket->abort();
        return;
    }
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QByteArray requestLine = buffer.left(buffer.indexOf("\r\n"));
    // Taking the socket out of m_pending before answering makes any later readyRead return at
    // once, so a connection gets at most one reply, also while a delayed answer, a drip or a hang
    // is under way.
    m_pending.remove(socket);
    const QList<QByteArray> parts = requestLine.split(' ');
    // "GET /x HTTP/1.1" splits into three parts; anything shorter, or any other method, is
    // refused.
    if (parts.size() < 3 || parts[0] != "GET") {
        send(socket, 405, QByteArray(), "GET only");
        return;
    }
    const QByteArray target = parts[1];
    // Each accepted target is echoed on standard output and flushed at once, so whoever reads the
    // pipe sees every request as it comes in.
    std::fprintf(stdout, "GET %s\n", target.constData());
    std::fflush(stdout);

    if (target.startsWith(kControlPath)) {
        answer(socket, target);  // always reachable, whatever the mode
        return;
    }
    switch (m_behaviour.mode) {
    case Mode::Down:
        socket->abort();
        return;
    case Mode::Hang:
        // The socket has already left m_pending, so the connection stays open until the client
        // gives up or the process ends.
        return;  // keep the connection open, never answer
    default:
        break;
    }
    // The timer belongs to the server and the socket is held through QPointer, so when the client
    // hangs up during the delay and its socket is deleted, the timer finds a null guard and does
    // nothing.
    if (m_behaviour.delayMs > 0) {
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(m_behaviour.delayMs, this, [this, guard, target] {
            if (guard)
                answer(guard, target);
        });
        return;
    }
    answer(socket, target);
}

// Splits the target at its first "?". The path is percent-decoded as bytes and read through
// fromAnsi for matching, so the rule paths in the data file are compared with the decoded
// characters.
void Server::answer(QTcpSocket *socket, const QByteArray &target) {
    const qsizetype q = target.indexOf('?');
    const QByteArray path = QByteArray::fromPercentEncoding(q < 0 ? target : target.left(q));
    const QList<std::pair<QString, QString>> query = parseQuery(q < 0 ? QByteArray() : target.mid(q + 1));
    const QString pathText = sabeli::fromAnsi(path);

    // Each query pair becomes one control line, with commas in the value turned into spaces:
    // "pieces=100,20" runs "pieces 100 20". The answers, one per line, make up a single 200 reply.
    if (path == kControlPath) {
        QString reply;
        for (const auto &kv : query)
            reply += control(kv.first + QLatin1Char(' ') + QString(kv.second).replace(QLatin1Char(','), QLatin1Char(' '))) + QLatin1Char('\n');
        send(socket, 200, QByteArray(), reply.toUtf8());
        return;
    }
    // In err mode every path except "/run.txt" answers "[ERR]" with status 200; "/run.txt" still
    // goes to the rules.
    if (m_behaviour.mode == Mode::Err && pathText != QLatin1String("/run.txt")) {
        send(socket, 200, QByteArray(), "[ERR]");
        return;
    }
    // Rules are tried in file order, and the first one whose path equals the decoded path and
    // whose required pairs all appear in the query wins. Extra query pairs do not matter, and a
    // rule without keys matches any query on its path, so a more specific rule has to come before
    // a general one for the same path.
    for (const Rule &rule : m_rules) {
        if (rule.path != pathText)
            continue;
        bool match = true;
        for (const auto &want : rule.keys) {
            bool found = false;
            for (const auto &have : query)
                if (have.first == want.first && have.second == want.second)
                    found = true;
            if (!found) {
                match = false;
                break;
            }
        }
        if (!match)
            continue;
        // {target} gets the target as received, still percent-encoded, read through fromAnsi.
        const QString targetText = sabeli::fromAnsi(target);
        QByteArray headers;
        if (!rule.redirect.isEmpty())
            headers = "Location: " +
                      sabeli::toAnsi(substitute(rule.redirect, base(), port(), targetText, query)) + "\r\n";
        // Placeholders are filled before the repeat, so "@repeat 3" on "x{port}" gives the filled
        // text three times over.
        const QString text = substitute(rule.body, base(), port(), targetText, query).repeated(rule.repeat);
        // Only the charset "utf-8", in any case, sends UTF-8 bytes; every other name, "none"
        // included, sends toAnsi bytes. The header declares the name as written, and no charset at
        // all for "none".
        const bool utf8 = rule.charset.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0;
        send(socket, rule.status, headers, utf8 ? text.toUtf8() : sabeli::toAnsi(text),
             rule.charset == QLatin1String("none") ? QByteArray() : rule.charset.toLatin1());
        return;
    }
    // No rule matched: a 404 whose message is encoded with toAnsi and sent under the default
    // charset.
    send(socket, 404, QByteArray(), sabeli::toAnsi(QStringLiteral("没有这个页面: ") + pathText));
}

// The head carries a Content-Length for the exact body and Connection: close. extraHeaders must
// already end in CRLF, as the Location line from answer does, because the blank line that ends the
// head follows it directly.
void Server::send(QTcpSocket *socket, int status, const QByteArray &extraHeaders, const QByteArray &body,
                  const QByteArray &charset) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonFor(status) + "\r\n";
    head += "Content-Type: text/plain" + (charset.isEmpty() ? QByteArray() : "; charset=" + charset) + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Cache-Control: no-cache\r\nConnection: close\r\n" + extraHeaders + "\r\n";
    socket->write(head);
    // With piecing on, closing is left to drip, which disconnects after the last piece; an empty
    // body always goes out at once.
    if (m_behaviour.pieceBytes > 0 && !body.isEmpty()) {
        drip(socket, body);
        return;
    }
    socket->write(body);
    socket->disconnectFromHost();
}

// Sends the body a piece at a time so that the client's reads see it split.
void Server::drip(QTcpSocket *socket, QByteArray rest) {
    // Sends up to pieceBytes now and schedules itself again with the remainder after pauseMs.
    // Example: a 250-byte body with pieces of 100 leaves as 100, 100 and 50, and the connection
    // closes after the 50.
    const QByteArray piece = rest.left(m_behaviour.pieceBytes);
    rest.remove(0, piece.size());
    socket->write(piece);
    // flush hands the piece to the socket at once, so every piece leaves as its own write and does
    // not pile up with the next one.
    socket->flush();
    if (rest.isEmpty()) {
        socket->disconnectFromHost();
        return;
    }
    // A piece still pending does nothing once the client has gone and its socket has been deleted.
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(m_behaviour.pauseMs, this, [this, guard, rest] {
        if (guard)
            drip(guard, rest);
    });
}

} // namespace agentsim

#pragma once
// Blocking HTTP GET on libcurl. The robot only ever asks short questions of
// the agent server and reads carriers' tracking pages, so one plain GET that
// returns the body is all it needs.
#include "agent/AgentReply.h"

#include <QByteArray>
#include <QString>

namespace sabeli {

struct FetchOptions {
    // A dead server must not hold the robot for minutes, nor a hostile one
    // fill its memory.
    long connectTimeoutMs = 30000;
    long totalTimeoutMs = 60000;
    qint64 maxBodyBytes = 8 * 1024 * 1024;
    // Redirects are followed as a browser would; only http and https are
    // ever fetched, so a reply cannot point the robot at a local file.
    long maxRedirects = 10;
};

struct FetchResult {
    bool ok = false;        // a reply arrived (whatever its status) within the limits
    long status = 0;        // HTTP status of the final reply; informative only
    QByteArray body;        // the raw bytes of the final reply
    QByteArray contentType; // the final reply's Content-Type header, as sent
    bool tooLarge = false;  // the body broke maxBodyBytes
    QString finalUrl;       // the address of the final document after redirects
    QString error;          // why the request failed, for notes and tools
};

// Collects the reply body piece by piece and decodes it only at the end, so
// that a double-byte character split between two pieces stays whole.
class BodyCollector {
public:
    explicit BodyCollector(qint64 maxBytes) : m_max(maxBytes) {}
    // False once the body would exceed the cap; nothing more is kept then.
    bool append(const char *data, qint64 size);
    bool overflowed() const { return m_overflow; }
    const QByteArray &bytes() const { return m_bytes; }
    QString text() const;  // decoded from code page 936

private:
    qint64 m_max;
    bool m_overflow = false;
    QByteArray m_bytes;
};

// The URL as the request line carries it: code page 936 bytes, with blanks
// and control characters (which no request line can carry) as %XX.
QByteArray requestUrlBytes(const QString &url);
// The URL as a browser sends it: as above, and the code page's bytes (0x80
// and up) escaped as %XX too, as the banner's server expects them and hands
// them back in its redirects.
QString browserRequestUrl(const QString &url);

// True for an http or https address with a host: the only addresses a fetch
// goes to. Another scheme (file:, ftp:, javascript:...) or a text that is
// no address is refused before anything is asked of the network.
bool isWebAddress(const QString &url);

// One GET with the system's proxy settings (environment), no cache, no
// header or cookie of our own, the status not examined and no retry.
FetchResult fetchUrl(const QString &url, const FetchOptions &options = FetchOptions());

// Makes every fetch in flight, and every later one, fail at once: the
// program is ending and must not wait for a slow server.
void abortAllFetches();
bool fetchesAborted();
// Lets fetches run again (once the work that had to end has ended).
void resumeFetches();

// The body decoded from code page 936, or the empty text when the request
// could not be made or broke one of the limits.
QString fetchUrlText(const QString &url);

// Requests to the agent server are short questions with short answers: a
// server that takes longer than this, or answers more, has failed.
inline constexpr long kAgentConnectTimeoutMs = 3000;
inline constexpr long kAgentTotalTimeoutMs = 10000;
inline constexpr qint64 kAgentMaxBodyBytes = 256 * 1024;
FetchOptions agentFetchOptions();
// A request to the agent within its limits. Only a reply with a successful
// status is text, decoded by the character set its header declares (code
// page 936 when it declares none); anything else is a fault.
AgentReply fetchAgentText(const QString &url);
// The same reading of a finished fetch.
AgentReply agentReplyOf(const FetchResult &result);
// The same with limits of the caller's choice.
QString fetchUrlTextWithLimits(const QString &url, const FetchOptions &options);

} // namespace sabeli

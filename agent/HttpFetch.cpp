/*
 * Makes single blocking GET requests with libcurl. fetchUrl initialises libcurl once, turns the
 * URL into code page 936 bytes, streams the body into a capped BodyCollector, and fills a
 * FetchResult even when the request fails. A process-wide abort flag is checked before each
 * transfer and polled by the progress callback. Once abortAllFetches sets it, running and later
 * fetches fail until resumeFetches clears it. agentReplyOf turns a result into an AgentReply fault
 * or decoded text.
 */
#include "agent/HttpFetch.h"

#include "agent/AgentLogging.h"
#include "base/CodePage.h"

#include <QUrl>

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace sabeli {
namespace {

// The address without its query or credentials: the query carries the
// shop's application key and the buyer's name, neither of which belongs in
// a log.
QString addressForLog(const QString &url) {
    return QUrl(url).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

void globalInit() {
    static std::once_flag once;
    // call_once makes the global initialisation happen once, even when the first fetches start on
    // several threads at the same time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyCleanup {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

std::atomic<bool> g_abort{false};

int onProgress(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // libcurl calls this only because CURLOPT_NOPROGRESS is switched off below. The abort
    // therefore takes effect at the next progress call, not at the very moment the flag is set.
    return g_abort.load() ? 1 : 0;  // non-zero aborts the transfer
}

size_t onBody(char *data, size_t size, size_t count, void *user) {
    auto *collector = static_cast<BodyCollector *>(user);
    const size_t n = size * count;
    // Returning less than offered makes libcurl abort the transfer.
    return collector->append(data, qint64(n)) ? n : 0;
}

} // namespace

// Once the cap is passed, the kept bytes are dropped and every later piece is refused. Example:
// with a cap of 10, a first piece of 6 bytes is kept; a second of 5 gives 11, which is over the
// cap.
bool BodyCollector::append(const char *data, qint64 size) {
    if (m_overflow)
        return false;
    if (m_bytes.size() + size > m_max) {
        m_overflow = true;
        m_bytes.clear();
        return false;
    }
    m_bytes.append(data, size);
    return true;
}

QString BodyCollector::text() const { return fromAnsi(m_bytes); }

namespace {

// The URL's code page 936 bytes, with those `escaped` says as %XX.
template <typename Escaped>
QByteArray encodedUrl(const QString &url, Escaped escaped) {
    // The whole URL is converted first, then byte by byte. A "%" already in the URL is not
    // escaped, so existing escapes pass unchanged.
    const QByteArray ansi = toAnsi(url);
    QByteArray out;
    out.reserve(ansi.size());
    static const char hex[] = "0123456789ABCDEF";
    for (char ch : ansi) {
        const unsigned char b = static_cast<unsigned char>(ch);
        if (escaped(b)) {
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 15]);
        } else {
            out.append(ch);
        }
    }
    return out;
}

// Blanks, control bytes and DEL.
bool unprintable(unsigned char b) { return b <= 0x20 || b == 0x7F; }

} // namespace

QByteArray requestUrlBytes(const QString &url) { return encodedUrl(url, unprintable); }

QString browserRequestUrl(const QString &url) {
    // Escaping every byte from 0x80 up leaves only ASCII, so fromLatin1 maps each byte to the same
    // character. Example: B0 A1 becomes "%B0%A1".
    return QString::fromLatin1(encodedUrl(url, [](unsigned char b) { return unprintable(b) || b >= 0x80; }));
}

bool isWebAddress(const QString &url) {
    const QUrl parsed(url.trimmed());
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !parsed.host().isEmpty();
}

FetchResult fetchUrl(const QString &url, const FetchOptions &options) {
    globalInit();
    FetchResult result;
    const QByteArray target = requestUrlBytes(url);
    BodyCollector body(options.maxBodyBytes);
    char errorText[CURL_ERROR_SIZE] = {0};
    // Made after the buffers it is given, so that it goes before them.
    const EasyHandle handle(curl_easy_init());
    if (!handle) {
        result.error = QStringLiteral("cannot create a request handle");
        return result;
    }
    CURL *const curl = handle.get();

    curl_easy_setopt(curl, CURLOPT_URL, target.constData());
    // The limit is set both for the first request and for every redirect.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.maxRedirects);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Application");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    // Timeouts without signals: the fetch may run on any thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A positive cap also lets libcurl refuse a reply whose declared length is already too big.
    if (options.maxBodyBytes > 0)
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);

    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    // When the abort flag is already set, nothing is sent and the result is an abort failure.
    const CURLcode rc = g_abort.load() ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(curl);
    char *effective = nullptr;
    // The final URL, status and Content-Type are read even after a failure. The status stays 0
    // when no response came.
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        result.finalUrl = fromAnsi(QByteArray(effective));
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    char *contentType = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        result.contentType = QByteArray(contentType);
    // A declared length over the cap ends the transfer before any byte.
    result.tooLarge = body.overflowed() || rc == CURLE_FILESIZE_EXCEEDED;

    if (rc != CURLE_OK || result.tooLarge) {
        // libcurl's detailed error buffer is preferred; its general text for the code is used when
        // the buffer is empty.
        result.error = result.tooLarge ? QStringLiteral("reply larger than the limit")
                                         : QString::fromLocal8Bit(errorText[0] ? errorText
                                                                               : curl_easy_strerror(rc));
        qCWarning(lcAgent).noquote() << "request to" << addressForLog(url) << "failed:" << result.error;
        return result;
    }
    result.ok = true;
    result.body = body.bytes();
    qCDebug(lcAgent).noquote() << "request to" << addressForLog(url) << "answered" << result.status << "with"
                               << result.body.size() << "bytes";
    return result;
}

void abortAllFetches() { g_abort = true; }

bool fetchesAborted() { return g_abort.load(); }

void resumeFetches() { g_abort = false; }

QString fetchUrlText(const QString &url) { return fetchUrlTextWithLimits(url, FetchOptions()); }

FetchOptions agentFetchOptions() {
    FetchOptions options;
    options.connectTimeoutMs = kAgentConnectTimeoutMs;
    options.totalTimeoutMs = kAgentTotalTimeoutMs;
    options.maxBodyBytes = kAgentMaxBodyBytes;
    return options;
}

AgentReply fetchAgentText(const QString &url) { return agentReplyOf(fetchUrl(url, agentFetchOptions())); }

// tooLarge is checked before ok because a result that is too large also has ok set to false.
// Example: a final status of 404 gives Status carrying 404.
AgentReply agentReplyOf(const FetchResult &result) {
    if (result.tooLarge)
        return AgentReply::failed(AgentReplyFault::TooLong);
    if (!result.ok)
        return AgentReply::failed(AgentReplyFault::NoReply);
    if (result.status < 200 || result.status > 299)
        return AgentReply::failed(AgentReplyFault::Status, result.status);
    return decodeAgentBody(result.body, result.contentType);
}

QString fetchUrlTextWithLimits(const QString &url, const FetchOptions &options) {
    const FetchResult r = fetchUrl(url, options);
    // Status and Content-Type are ignored: the body of any reply that arrived is decoded as code
    // page 936, including an error page.
    return r.ok ? fromAnsi(r.body) : QString();
}

} // namespace sabeli

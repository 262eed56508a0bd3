/*
 * Reports a run to the ping URL with HTTP POST through libcurl. Start posts to the URL plus
 * /start, Success posts the summary to the bare URL, and Fail posts the exit code and summary to
 * /fail. Each returns an empty string on success or when no URL is set, and a short reason
 * otherwise. Each call makes its own easy handle and header list, which the unique_ptr deleters
 * free.
 */
#include "host/uRunPing.h"

#include <curl/curl.h>

#include <memory>

namespace {

// The answer's body is of no interest (a service answers "OK").
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

struct TCurlFree {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct TSlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

// Trailing slashes are cut so that a URL ending in "/" gets "/start" without a doubled slash.
TRunPing::TRunPing(QString url, int timeoutSeconds) : FUrl(std::move(url)), FTimeoutSeconds(timeoutSeconds) {
  while (FUrl.endsWith(QLatin1Char('/'))) FUrl.chop(1);
}

QString TRunPing::Start() { return Send(QStringLiteral("/start"), QByteArray()); }

QString TRunPing::Success(const QString& summary) { return Send(QString(), summary.toUtf8()); }

QString TRunPing::Fail(int exitCode, const QString& summary) {
  // Exit code 2 gives a body starting "exit code 2\n", followed by the summary.
  return Send(QStringLiteral("/fail"), QStringLiteral("exit code %1\n").arg(exitCode).toUtf8() + summary.toUtf8());
}

QString TRunPing::Send(const QString& suffix, const QByteArray& body) {
  if (FUrl.isEmpty()) return QString();
  const std::unique_ptr<CURL, TCurlFree> curl(curl_easy_init());
  if (!curl) return QStringLiteral("libcurl could not start");
  const QByteArray url = (FUrl + suffix).toUtf8();
  const std::unique_ptr<curl_slist, TSlistFree> headers(
      curl_slist_append(nullptr, "Content-Type: text/plain; charset=utf-8"));
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.constData());
  // Only the web: a URL from a settings file must not reach a file or another protocol.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // libcurl then uses no signals for its timeouts, which a program with several threads needs.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // The same limit applies to connecting and to the whole transfer, so 10 seconds caps each
  // separately.
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(FTimeoutSeconds));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(FTimeoutSeconds));
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.constData());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discard);
  const CURLcode code = curl_easy_perform(handle);
  // curl's own words only: its error buffer would repeat the address.
  if (code != CURLE_OK) return QString::fromUtf8(curl_easy_strerror(code));
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // Any status below 400 counts as delivered.
  if (status >= 400) return QStringLiteral("the receiver answered HTTP %1").arg(status);
  return QString();
}

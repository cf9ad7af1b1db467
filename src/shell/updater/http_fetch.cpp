/*
 * Runs blocking libcurl transfers whose body goes either into a string or into an open file. Both
 * public functions make a configured handle, describe the destination and limit in a `Sink`, and
 * let `perform` run the transfer. `on_data` fills the sink and can stop the transfer, and
 * `perform` then turns the sink's flag, curl's code and the HTTP status into one result.
 */
#include "shell/updater/http_fetch.hpp"

#include <curl/curl.h>

#include <cstdio>
#include <memory>

namespace shell::updater {
namespace {

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;

CurlPtr make_handle(const std::string& url, const TransferLimits& limits, long total_timeout_ms) {
  // libcurl's global setup must happen once before any handle. A static initialiser gives that
  // even when several threads arrive together, and a failure is remembered for later calls.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return nullptr;
  CurlPtr curl(curl_easy_init());
  if (!curl) return nullptr;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, limits.connect_timeout_ms);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, total_timeout_ms);
  // Keeps libcurl from using signals for timeouts, which would not suit transfers on worker
  // threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "tivoro-desktop-updater");
  return curl;
}

struct Sink {
  std::uint64_t limit = 0;
  std::uint64_t received = 0;
  bool overflow = false;
  bool started = false;
  std::string* text = nullptr;
  std::FILE* file = nullptr;
  CURL* curl = nullptr;
  const DownloadCallbacks* callbacks = nullptr;
};

// libcurl calls this for each piece of the body. Returning anything other than the piece's length
// makes it abort the transfer, which is how the failures below stop it.
size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  if (sink->callbacks && !sink->started) {
    sink->started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (sink->callbacks->started) {
      // curl gives -1 when the server sent no length, and the callback then gets an empty
      // optional.
      sink->callbacks->started(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
    }
  }
  // Tested before storing, so the limit is not exceeded even briefly. With a limit of 1000 and 900
  // received, a piece of 100 passes and one of 101 is refused whole.
  if (sink->received + n > sink->limit) {
    sink->overflow = true;
    return 0;
  }
  sink->received += n;
  if (sink->text) sink->text->append(data, n);
  if (sink->file && std::fwrite(data, 1, n, sink->file) != n) return 0;
  if (sink->callbacks && sink->callbacks->progress) sink->callbacks->progress(n);
  return n;
}

util::Status perform(CURL* curl, const std::string& url, Sink& sink) {
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  CURLcode rc = curl_easy_perform(curl);
  // Must come before the curl code: an aborted write also fails there, and the text would hide the
  // real reason.
  if (sink.overflow) return util::make_error("下载内容超过上限: " + url);
  if (rc != CURLE_OK) return util::make_error("网络请求失败: " + url + ": " + curl_easy_strerror(rc));
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // Known only after the transfer, so the body of a 404 answer has already gone to the sink and
  // the callbacks.
  if (status < 200 || status > 299) {
    return util::make_error("更新服务器返回 HTTP " + std::to_string(status) + ": " + url);
  }
  return util::ok_status();
}

}  // namespace

util::Result<std::string> fetch_text(const std::string& url, const TransferLimits& limits) {
  CurlPtr curl = make_handle(url, limits, limits.total_timeout_ms);
  if (!curl) return util::make_error("无法创建 HTTP 请求");
  std::string body;
  Sink sink;
  sink.limit = limits.max_text_bytes;
  sink.text = &body;
  if (auto st = perform(curl.get(), url, sink); !st) return util::make_error(st.error());
  return body;
}

util::Status download_file(const std::string& url, const std::filesystem::path& target,
                           const TransferLimits& limits, const DownloadCallbacks& callbacks) {
  CurlPtr curl = make_handle(url, limits, limits.download_timeout_ms);
  if (!curl) return util::make_error("无法创建 HTTP 请求");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(target.c_str(), "wb"), std::fclose);
  if (!file) return util::make_error("无法写入更新文件: " + target.string());
  Sink sink;
  sink.limit = limits.max_download_bytes;
  sink.file = file.get();
  sink.curl = curl.get();
  sink.callbacks = &callbacks;
  auto st = perform(curl.get(), url, sink);
  if (!st) return st;
  if (!sink.started && callbacks.started) callbacks.started(0);  // an empty body still starts
  // `fwrite` may only have filled a buffer, so a full disk can first show up here.
  if (std::fflush(file.get()) != 0) return util::make_error("无法写入更新文件: " + target.string());
  return util::ok_status();
}

}  // namespace shell::updater

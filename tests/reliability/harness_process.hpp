#pragma once
// The test harness executable as a child process: started over a data directory (and optionally
// a services URL), its standard error captured into a file, its base URL read from the first line
// of its standard output; commands posted to it as the page posts them. Stopped with SIGTERM.

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace reliability {

// The page envelope of one answer.
struct Envelope {
  bool ok = false;
  nlohmann::json value;  // the result on success
  std::string error;     // the error text on failure
};

class HarnessProcess {
 public:
  HarnessProcess(const std::filesystem::path& data_dir, const std::filesystem::path& stderr_file,
                 const std::optional<std::string>& services = std::nullopt) {
    int out[2];
    if (::pipe(out) != 0) return;
    std::vector<std::string> argv{TIVORO_HARNESS_EXE, "--port", "0", "--data-dir", data_dir.string()};
    if (services) {
      argv.push_back("--services");
      argv.push_back(*services);
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      const int err = ::open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(err, 2);
      ::close(out[0]);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    base_url_ = line;
  }
  ~HarnessProcess() { stop(); }
  HarnessProcess(const HarnessProcess&) = delete;
  HarnessProcess& operator=(const HarnessProcess&) = delete;

  // "http://127.0.0.1:<port>", empty when the harness did not start.
  const std::string& base_url() const { return base_url_; }

  // Posts one command with its JSON arguments; a transport failure reads as an error envelope.
  Envelope invoke(const std::string& command, const std::string& body = "{}") const {
    httplib::Client client(base_url_);
    client.set_read_timeout(300, 0);
    auto response = client.Post("/invoke/" + command, body, "application/json");
    if (!response) return {false, nullptr, "transport failure: " + httplib::to_string(response.error())};
    return envelope_of(response->body);
  }

  static Envelope envelope_of(const std::string& text) {
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("ok")) return {false, nullptr, "no envelope: " + text.substr(0, 200)};
    if (parsed["ok"] == true) return {true, parsed.value("value", nlohmann::json()), {}};
    return {false, nullptr, parsed.value("error", std::string())};
  }

  // Sends one command on a connection of its own and returns the connection, for read_reply.
  // Sending every call of a burst first, one after another, and reading the answers at once
  // afterwards puts them all in flight together without overflowing the harness's small listen
  // queue (which would only test the kernel's connection retries).
  int send_request(const std::string& command, const std::string& body) const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(base_url_.substr(base_url_.rfind(':') + 1))));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (fd >= 0) ::close(fd);
      return -1;
    }
    const std::string request = "POST /invoke/" + command + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    for (std::size_t sent = 0; sent < request.size();) {
      const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) {
        ::close(fd);
        return -1;
      }
      sent += static_cast<std::size_t>(n);
    }
    return fd;
  }

  // The answer on a connection from send_request (which it closes).
  static Envelope read_reply(int fd) {
    if (fd < 0) return {false, nullptr, "request not sent"};
    std::string reply;
    char chunk[65536];
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) reply.append(chunk, static_cast<std::size_t>(n));
    ::close(fd);
    const std::size_t head_end = reply.find("\r\n\r\n");
    if (reply.rfind("HTTP/1.1 200", 0) != 0 || head_end == std::string::npos) {
      return {false, nullptr, "bad reply: " + reply.substr(0, 200)};
    }
    return envelope_of(reply.substr(head_end + 4));
  }

  // Stops the harness and waits for it; true when it ended by itself on SIGTERM.
  bool stop() {
    if (pid_ <= 0) return false;
    ::kill(pid_, SIGTERM);
    int status = 0;
    const bool waited = ::waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t pid_ = -1;
  std::string base_url_;
};

inline std::filesystem::path make_temp_dir(const char* stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace reliability

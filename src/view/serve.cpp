#include "view/serve.h"

#include <httplib.h>
#include <sys/random.h>

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "search/thread.h"
#include "view/live_page.h"

namespace zelko::view {

namespace {

// A page that was shown and is closed ends the run: its event stream ends
// and no request follows within this time (a reload reconnects well inside).
constexpr auto kPageGone = std::chrono::seconds(5);
// An event stream sends a comment this often, so a closed page is noticed.
constexpr auto kHeartbeat = std::chrono::seconds(2);
// Changes are sent at most this often: at thousands of co-trees a second
// the page gets one summary per interval, not one event per co-tree.
constexpr auto kEventInterval = std::chrono::milliseconds(100);
// cpp-httplib compresses text/ and application/json bodies with brotli at
// its highest quality when the browser accepts it: over 20 s for the page of
// 100,000 co-trees, for nothing on loopback. Its test of the type is
// case-sensitive and MIME types are not, so these types pass uncompressed.
constexpr const char kHtml[] = "Text/html; charset=utf-8";
constexpr const char kJson[] = "Application/json";
// 128 bits from the kernel's generator: not guessable by another user.
constexpr size_t kTokenBytes = 16;

std::atomic<bool> gInterrupted{false};
void onSignal(int) { gInterrupted.store(true); }

bool drawToken(std::string& out) {
  unsigned char bytes[kTokenBytes];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  static const char hex[] = "0123456789abcdef";
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return true;
}

// Takes as long whatever the mismatch, so the token cannot be found by timing.
bool sameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  for (size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}

std::string stateJson(const LiveSearch::State& s) {
  std::string out = "{\"version\":" + std::to_string(s.version) +
                    ",\"cotrees\":" + std::to_string(s.cotrees) +
                    ",\"expansions\":" + std::to_string(s.expansions) +
                    ",\"solutions\":" + std::to_string(s.solutions) +
                    ",\"running\":" + (s.running ? "true" : "false") +
                    ",\"done\":" + (s.done ? "true" : "false") + ",\"question\":";
  if (s.question.empty()) out += "null";
  else AppendJsonString(out, s.question);
  out += '}';
  return out;
}

// Where the page's activity stands, for noticing that it was closed.
struct Presence {
  std::mutex mu;
  std::condition_variable cv;
  int streams = 0;
  bool seen = false;  // a page has connected
  bool quit = false;
  std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
  void touch() {
    std::lock_guard<std::mutex> lock(mu);
    last = std::chrono::steady_clock::now();
  }
};

}  // namespace

int Serve(LiveSearch& live, const std::string& title, int port, std::function<void()> search) {
  std::string token;
  if (!drawToken(token)) {
    std::fprintf(stderr, "zelko-view: cannot draw a token: %s\n", std::strerror(errno));
    return 1;
  }
  httplib::Server server;
  const std::string host = "127.0.0.1";
  const int wanted = port;
  if (wanted == 0) port = server.bind_to_any_port(host);
  else if (!server.bind_to_port(host, wanted)) port = -1;
  if (port <= 0) {
    std::fprintf(stderr, "zelko-view: cannot listen on %s:%s: %s\n", host.c_str(),
                 wanted == 0 ? "any port" : std::to_string(wanted).c_str(), std::strerror(errno));
    return 1;
  }
  const std::string portText = std::to_string(port);
  const std::string hosts[] = {"127.0.0.1:" + portText, "localhost:" + portText};
  Presence presence;
  std::atomic<bool> stopping{false};

  // Refused before any route: a foreign Host is a DNS-rebinding page, a
  // foreign Origin another site's page posting to us.
  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    std::string h = req.get_header_value("Host");
    bool hostOk = h == hosts[0] || h == hosts[1];
    bool originOk = true;
    if (req.has_header("Origin")) {
      std::string o = req.get_header_value("Origin");
      originOk = o == "http://" + hosts[0] || o == "http://" + hosts[1];
    }
    if (!hostOk || !originOk || !sameSecret(req.get_param_value("token"), token)) {
      res.status = 403;
      res.set_content("forbidden\n", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    presence.touch();
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.Get("/", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(LivePage(title), kHtml);
  });
  server.Get("/page", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_content(live.html(), kHtml);
    if (req.has_param("save"))
      res.set_header("Content-Disposition", "attachment; filename=\"zelko-view.html\"");
  });
  server.Get("/trace", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(live.json(), kJson);
  });
  server.Get("/state", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(stateJson(live.state()), kJson);
  });
  server.Get("/events", [&](const httplib::Request&, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> lock(presence.mu);
      ++presence.streams;
      presence.seen = true;
    }
    auto seen = std::make_shared<int64_t>(-1);
    res.set_chunked_content_provider(
        "text/event-stream",
        [&, seen](size_t, httplib::DataSink& sink) {
          auto now = std::chrono::steady_clock::now();
          LiveSearch::State s = live.waitChange(*seen, now + kHeartbeat);
          if (stopping.load()) return false;
          std::string text = ": \n\n";
          if (s.version != *seen) {
            *seen = s.version;
            text = "data: " + stateJson(s) + "\n\n";
          }
          if (!sink.write(text.data(), text.size())) return false;
          std::this_thread::sleep_until(now + kEventInterval);
          return true;
        },
        [&](bool) {
          std::lock_guard<std::mutex> lock(presence.mu);
          --presence.streams;
          presence.last = std::chrono::steady_clock::now();
          presence.cv.notify_all();
        });
  });
  auto ok = [](httplib::Response& res) { res.set_content("ok\n", "text/plain"); };
  server.Post("/step", [&](const httplib::Request& req, httplib::Response& res) {
    int64_t n = 1;
    if (req.has_param("n")) {
      const std::string v = req.get_param_value("n");
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      if (ec != std::errc() || end != v.data() + v.size() || n < 1) {
        res.status = 400;
        res.set_content("n must be a positive number\n", "text/plain");
        return;
      }
    }
    live.step(n);
    ok(res);
  });
  server.Post("/solution", [&](const httplib::Request&, httplib::Response& res) {
    live.toSolution();
    ok(res);
  });
  server.Post("/pause", [&](const httplib::Request&, httplib::Response& res) {
    live.pause();
    ok(res);
  });
  server.Post("/answer", [&](const httplib::Request& req, httplib::Response& res) {
    std::string a = req.get_param_value("a");
    if (a != "unfold" && a != "stop") {
      res.status = 400;
      res.set_content("a must be unfold or stop\n", "text/plain");
      return;
    }
    if (!live.reply(a == "unfold")) {
      res.status = 409;
      res.set_content("no question waits\n", "text/plain");
      return;
    }
    ok(res);
  });
  server.Post("/quit", [&](const httplib::Request&, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> lock(presence.mu);
      presence.quit = true;
      presence.cv.notify_all();
    }
    ok(res);
  });

  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::thread listener([&] { server.listen_after_bind(); });
  std::string line = "serving http://" + hosts[0] + "/?token=" + token + "\n";
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);

  std::thread searcher([&] {
    RunOnBigStack(search);
    live.ended();
  });

  // Signals cannot wake a condition variable: their flag is read each tick.
  constexpr auto kTick = std::chrono::milliseconds(200);
  {
    std::unique_lock<std::mutex> lock(presence.mu);
    while (!presence.quit && !gInterrupted.load()) {
      presence.cv.wait_for(lock, kTick);
      if (presence.seen && presence.streams == 0 &&
          std::chrono::steady_clock::now() - presence.last > kPageGone)
        break;
    }
  }
  live.quit();
  searcher.join();
  stopping.store(true);
  server.stop();
  listener.join();
  return 0;
}

}  // namespace zelko::view

// zelko-view -serve: the live page over HTTP on the loopback interface.
// Every request must carry the run's random token and name this server in
// its Host header (and, where it has one, its Origin header), so neither
// another user of the machine nor another page in the same browser can read
// or drive the search.
#pragma once

#include <functional>
#include <string>

#include "view/live.h"

namespace zelko::view {

// Binds 127.0.0.1:port (0: a free port), prints the URL line, runs search
// on its own thread and serves until the page is closed, /quit is posted or
// SIGINT or SIGTERM comes; then lets the search end. Returns the status:
// 0, or 1 when the port cannot be bound or no token can be drawn (the
// message is on standard error).
int Serve(LiveSearch& live, const std::string& title, int port, std::function<void()> search);

}  // namespace zelko::view

#pragma once

namespace owasim {

class HttpServer;

enum class ConnectionMode {
    Origin,          // the simulated server
    Proxy,           // the authenticating proxy in front of it
    SchemeRedirect,  // plain HTTP that only redirects to the HTTPS origin
};

// Serves one accepted socket until it closes: reads requests, asks the handler, writes
// the answers and plays the faults.
void serveConnection(HttpServer& server, int fd, ConnectionMode mode);

}  // namespace owasim

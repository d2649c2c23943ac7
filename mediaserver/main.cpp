// fizzmoot-media CONFIG.yml: the media server that the host runs for each hosting session.
#include "mediaserver/core/config.h"
#include "mediaserver/core/log.h"
#include "mediaserver/server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
  using namespace fz::mediaserver;
  // Exactly one argument is accepted: the config file path.
  if (argc != 2) {
    std::fprintf(stderr, "usage: fizzmoot-media CONFIG.yml\n");
    return 1;
  }
  // With SIGPIPE ignored, writing to a closed socket returns an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  ServerConfig config;
  if (auto error = loadConfigFile(argv[1], config); !error.empty()) {
    std::fprintf(stderr, "ERR: %s\n", error.c_str());
    return 1;
  }
  setLogLevel(config.logLevel);

  // The concurrency hint of 1 matches running all work on this single thread.
  boost::asio::io_context io(1);
  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  MediaServer server(io, std::move(config));
  if (auto error = server.start(); !error.empty()) {
    std::fprintf(stderr, "ERR: %s\n", error.c_str());
    return 1;
  }
  logInfo("fizzmoot-media is ready");
  // On SIGINT or SIGTERM the server stops, then io.stop makes run return so main exits with 0.
  signals.async_wait([&](const boost::system::error_code& error, int signal) {
    if (error) return;
    logInfo("shutting down gracefully ({})", signal == SIGINT ? "SIGINT" : "SIGTERM");
    server.stop();
    io.stop();
  });
  io.run();
  return 0;
}

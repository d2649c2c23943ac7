// The HTTP API: path descriptions and run-time changes to the global configuration.
// Every answer is a function of the request and the server's state: no sockets here.
#pragma once

#include "mediaserver/http/http_server.h"
#include "mediaserver/media/path_manager.h"

namespace fz::mediaserver {

// config belongs to the server object, changes only on the media thread, and outlives this.
HttpResponse answerApi(const HttpRequest& request, ServerConfig& config, const PathManager& paths);

}  // namespace fz::mediaserver

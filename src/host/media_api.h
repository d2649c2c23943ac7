// Calls to the media server's HTTP API on 127.0.0.1.
#pragma once

#include <string>

namespace fz {

struct ApiReply {
  int status = 0;  // 0 when nothing answered
  std::string body;
  std::string error;  // why nothing answered
};

// Why the server did not take the request: empty for a 2xx answer, else the error or the
// status ("status 400").
std::string apiProblem(const ApiReply& reply);

// One request with a JSON body (or none), ended within 5 s.
ApiReply mediaApi(int port, const std::string& method, const std::string& target,
                  const std::string& jsonBody = "");

}  // namespace fz

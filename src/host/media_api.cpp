#include "host/media_api.h"

#include "host/router_http.h"

namespace fz {

namespace {

constexpr auto kApiLimit = std::chrono::seconds(5);
constexpr size_t kApiAnswerBytes = 1 << 20;

}  // namespace

std::string apiProblem(const ApiReply& reply) {
  if (reply.status >= 200 && reply.status <= 299) return "";
  // Status 0 means no answer; the error text is used when there is one.
  if (reply.status == 0) return reply.error.empty() ? "no answer" : reply.error;
  return "status " + std::to_string(reply.status);
}

ApiReply mediaApi(int port, const std::string& method, const std::string& target,
                  const std::string& jsonBody) {
  // An out-of-range port fails without touching the network, and apiProblem then reports "no
  // port".
  if (port <= 0 || port > 65535) return ApiReply{0, "", "no port"};
  RouterUrl url{"127.0.0.1", static_cast<uint16_t>(port), target};
  std::vector<std::pair<std::string, std::string>> headers;
  if (!jsonBody.empty()) headers.emplace_back("Content-Type", "application/json");
  RouterReply got = boundedExchange(url, method, headers, jsonBody, kApiLimit, kApiAnswerBytes);
  return ApiReply{got.status, std::move(got.body), std::move(got.error)};
}

}  // namespace fz

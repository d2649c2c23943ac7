#include "mediaserver/api/api_handler.h"

#include "util/json.h"

#include <gtest/gtest.h>

namespace fz::mediaserver {
namespace {

// A stub whose only visible traits are the type and id it reports; the path description shows its
// type as source.type.
struct Publisher : PathPublisher {
  void onReplaced() override {}
  const char* sourceType() const override { return "rtspSession"; }
  std::string sourceId() const override { return "abc"; }
};
struct Reader : PathReader {
  void onFrame(const FramePtr&) override {}
  void onSourceLost() override {}
  const char* readerType() const override { return "webRTCSession"; }
  std::string readerId() const override { return "r1"; }
};

class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty string means the YAML parsed; asserting here stops the test before a PathManager is
    // built over a half-filled config.
    ASSERT_EQ(parseConfigText("authInternalUsers:\n  - user: any\n    ips: ['127.0.0.1']\n"
                              "    permissions: [{action: api}, {action: publish}]\n"
                              "paths:\n  live:\n    source: publisher\n",
                              config_),
              "");
    paths_ = std::make_unique<PathManager>(io_, config_);
  }
  HttpResponse call(http::verb method, std::string target, std::string body = "",
                    const char* client = "127.0.0.1") {
    HttpRequest request;
    // 11 is HTTP/1.1 in Boost.Beast's version encoding.
    request.message = {method, target, 11};
    request.message.body() = std::move(body);
    request.client = boost::asio::ip::make_address(client);
    return answerApi(request, config_, *paths_);
  }

  // Members are destroyed in reverse order, so paths_ goes before the io_context and config it was
  // built with.
  boost::asio::io_context io_;
  ServerConfig config_;
  std::unique_ptr<PathManager> paths_;
};

TEST_F(ApiTest, DescribesThePathWithItsPublisherAndReaders) {
  // The path is configured but not yet created, so it is not found.
  EXPECT_EQ(call(http::verb::get, "/v3/paths/get/live").result(), http::status::not_found);
  Path* path = paths_->findOrCreate("live");
  ASSERT_NE(path, nullptr);
  auto offline = Json::parse(call(http::verb::get, "/v3/paths/get/live").body());
  EXPECT_EQ(offline["online"], false);
  EXPECT_EQ(offline["readers"], Json::array());

  Publisher publisher;
  Reader reader;
  StreamDescription description;
  description.hasVideo = true;
  ASSERT_EQ(path->addPublisher(publisher, description), "");
  path->addReader(reader);
  auto response = call(http::verb::get, "/v3/paths/get/live");
  EXPECT_EQ(response.result(), http::status::ok);
  EXPECT_EQ(response[http::field::content_type], "application/json; charset=utf-8");
  auto online = Json::parse(response.body());
  EXPECT_EQ(online["online"], true);
  EXPECT_EQ(online["source"]["type"], "rtspSession");
  ASSERT_EQ(online["readers"].size(), 1u);
  EXPECT_EQ(online["readers"][0]["type"], "webRTCSession");
  // The stubs are locals while the path lives on in paths_, so they are detached before they go
  // out of scope.
  path->removeReader(reader);
  path->removePublisher(publisher);
}

TEST_F(ApiTest, ReplacesTheIceServers) {
  auto response = call(http::verb::patch, "/v3/config/global/patch",
                       R"({"webrtcICEServers2": [{"url": "stun:stun.example.com:3478"}]})");
  EXPECT_EQ(response.result(), http::status::ok);
  ASSERT_EQ(config_.webrtcICEServers2.size(), 1u);
  EXPECT_EQ(config_.webrtcICEServers2[0].url, "stun:stun.example.com:3478");
  auto global = Json::parse(call(http::verb::get, "/v3/config/global/get").body());
  EXPECT_EQ(global["webrtcICEServers2"][0]["url"], "stun:stun.example.com:3478");

  // An empty array clears the list, so a patch replaces the field rather than merging into it.
  EXPECT_EQ(
      call(http::verb::patch, "/v3/config/global/patch", R"({"webrtcICEServers2": []})").result(),
      http::status::ok);
  EXPECT_TRUE(config_.webrtcICEServers2.empty());
}

TEST_F(ApiTest, RefusesBadPatchesWithoutChangingAnything) {
  config_.webrtcICEServers2 = {{"stun:a:3478", "", "", false}};
  // The bodies are not JSON, not an object, name an unknown key, give the wrong type, use a
  // non-STUN URL, or add an unknown field to a server.
  for (const char* body : {"not json", "[]", R"({"colour": 1})", R"({"webrtcICEServers2": 5})",
                           R"({"webrtcICEServers2": [{"url": "http://x"}]})",
                           R"({"webrtcICEServers2": [{"url": "stun:b", "port": 1}]})"}) {
    EXPECT_EQ(call(http::verb::patch, "/v3/config/global/patch", body).result(),
              http::status::bad_request)
        << body;
  }
  ASSERT_EQ(config_.webrtcICEServers2.size(), 1u);
  EXPECT_EQ(config_.webrtcICEServers2[0].url, "stun:a:3478");
}

TEST_F(ApiTest, OtherRequestsAreNotFoundAndStrangersAreRefused) {
  EXPECT_EQ(call(http::verb::get, "/v3/nothing").result(), http::status::not_found);
  // A known route asked with the wrong method is answered 404, not 405.
  EXPECT_EQ(call(http::verb::post, "/v3/paths/get/live").result(), http::status::not_found);
  EXPECT_EQ(call(http::verb::get, "/v3/config/global/patch").result(), http::status::not_found);
  EXPECT_EQ(call(http::verb::get, "/v3/paths/list", "", "10.0.0.8").result(),
            http::status::forbidden);
}

}  // namespace
}  // namespace fz::mediaserver

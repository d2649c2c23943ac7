/*
 * Runs one guest HTTP connection. It reads a header, checks the party key and the path's body
 * limit, then reads the body and routes the request. The answer is sent directly or by handing the
 * stream to a helper: a file sender, the HLS relay, the chat, or a background thread. Control then
 * returns to doReadHeader or close. busy_ marks an exchange counted in service_.busy, and
 * exchangeDone removes it once. request_ keeps the version, method and keep-alive that send
 * applies to every answer.
 */
#include "web/http_session.h"

#include <boost/asio/post.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <thread>

#include "util/random.h"
#include "web/file_sender.h"
#include "web/guard.h"
#include "web/hls_relay.h"
#include "web/json_text.h"
#include "web/path_segments.h"
#include "web/picture_routes.h"
#include "web/status.h"
#include "web/upstream.h"
#include "web/web_service.h"

namespace fz {
namespace beast = boost::beast;
namespace http = boost::beast::http;

namespace {

HttpRequest apiRequest(uint16_t port) {
  // The Host header names the loopback address with the API port.
  HttpRequest request{http::verb::get, kLivePathTarget, 11};
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  return request;
}

// Each byte becomes two lowercase digits, so 0xa7 gives "a7" and 12 random bytes give 24
// characters.
std::string toHex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

HttpResponse badGateway() {
  HttpResponse response{http::status::bad_gateway, 11};
  // The body is empty, so prepare_payload sets Content-Length 0.
  response.prepare_payload();
  return response;
}

}  // namespace

HttpSession::HttpSession(boost::asio::ip::tcp::socket socket, WebService& service)
    : stream_(std::move(socket)), service_(service) {}

HttpSession::~HttpSession() {
  // A session that ends in the middle of an exchange still takes itself off the busy count.
  exchangeDone();
}

void HttpSession::run() {
  doReadHeader();
}

void HttpSession::doReadHeader() {
  parser_.emplace();
  parser_->header_limit(kHeaderLimit);
  // The parser checks a declared length against its limit while it reads the header: it
  // starts at the largest limit of any path, and the path's own is checked and set after.
  parser_->body_limit(kLargestBodyLimit);
  // Cleared, so an answer sent before the header is copied in carries nothing from the previous
  // exchange.
  request_ = {};
  stream_.expires_after(kHeaderTimeout);
  http::async_read_header(stream_, buffer_, *parser_,
                          beast::bind_front_handler(&HttpSession::onHeader, shared_from_this()));
}

void HttpSession::onHeader(beast::error_code ec, size_t) {
  // The rest of the header is unread, so the connection cannot be reused and the answer closes it.
  if (ec == http::error::header_limit) {
    auto response =
        textResponse(http::status::request_header_fields_too_large, "request header too large");
    response.keep_alive(false);
    return send(std::move(response));
  }
  if (ec == http::error::body_limit) return tooBig();  // declared past every limit
  // Other errors, including the header timeout and a closed connection, end the session without an
  // answer.
  if (ec) return close();
  // An exchange counts as busy from its header until exchangeDone.
  busy_ = true;
  ++service_.busy;
  const auto& header = parser_->get();
  // Only these header facts are copied, so send can shape an answer even when the body is never
  // read.
  request_.version(header.version());
  request_.method(header.method());
  request_.keep_alive(header.keep_alive());
  if (!passesGuard(toStd(header.target()), service_.key)) {
    HttpResponse response = notFound(header.version());
    // A body still unread would be taken as the next request, so this 404 closes the connection.
    if (!parser_->is_done()) response.keep_alive(false);
    return send(std::move(response));
  }
  uint64_t limit = bodyLimitFor(toStd(header.target()));
  // A declared length is checked here: the parser checks it only while reading the header.
  if (auto length = parser_->content_length(); length && *length > limit) return tooBig();
  parser_->body_limit(limit);
  // The body read runs with no timeout.
  stream_.expires_never();
  http::async_read(stream_, buffer_, *parser_,
                   beast::bind_front_handler(&HttpSession::onBody, shared_from_this()));
}

void HttpSession::onBody(beast::error_code ec, size_t) {
  if (ec == http::error::body_limit) return tooBig();
  if (ec) return close();
  // release moves the complete request out of the parser.
  act(parser_->release());
}

void HttpSession::tooBig() {
  auto response = textResponse(http::status::payload_too_large, "too big");
  response.keep_alive(false);
  // draining_ makes onSent read and drop the refused body instead of closing at once.
  draining_ = true;
  send(std::move(response));
}

void HttpSession::drain() {
  // The guest is still sending the body it was refused. Closing with it unread would reset
  // the connection and lose the answer: read and drop it for a while first.
  exchangeDone();
  beast::error_code ignored;
  // Shutting the send side tells the guest the answer is complete while reading goes on.
  stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
  stream_.expires_after(kDrainLimit);
  drainBuffer_.resize(64 * 1024);
  stream_.async_read_some(boost::asio::buffer(drainBuffer_),
                          beast::bind_front_handler(&HttpSession::onDrained, shared_from_this()));
}

void HttpSession::onDrained(beast::error_code ec, size_t) {
  // Reading stops at any error, including the kDrainLimit timeout and the guest's own close.
  if (ec) return close();
  stream_.async_read_some(boost::asio::buffer(drainBuffer_),
                          beast::bind_front_handler(&HttpSession::onDrained, shared_from_this()));
}

void HttpSession::act(HttpRequest request) {
  request_ = std::move(request);
  Chat& chat = *service_.chat;
  RouteContext context{
      service_.key,        service_.files,           chat.feeds(), service_.ports, chat.full(),
      service_.maxViewers, service_.isActivityScript};
  RouteAction action = routeRequest(request_, context);
  // Each route kind is checked in turn, and whatever is left at the end is a ProxyCall.
  if (auto* response = std::get_if<HttpResponse>(&action)) return send(std::move(*response));
  if (std::holds_alternative<StatusCall>(action)) return answerStatus();
  if (std::holds_alternative<ChatUpgrade>(action)) {
    if (!beast::websocket::is_upgrade(request_)) {
      return send(textResponse(http::status::bad_request, "bad request"));
    }
    // The socket leaves stream_ for the chat, so this session stops counting as busy first.
    exchangeDone();
    stream_.expires_never();
    return chat.handle(stream_.release_socket(), std::move(request_));
  }
  if (std::holds_alternative<PictureUpload>(action))
    return send(uploadAnswer(*service_.pictures, request_.body(), request_.version()));
  if (auto* fetch = std::get_if<PictureFetch>(&action))
    return send(fetchAnswer(*service_.pictures, fetch->id, request_.version()));
  if (std::holds_alternative<FrameGrab>(action)) return grabFrame();
  if (auto* fetch = std::get_if<DocFetch>(&action)) return sendDocument(fetch->token);
  if (auto* post = std::get_if<ReadPost>(&action)) return readPosted(std::move(*post));
  if (auto* page = std::get_if<DataPage>(&action)) return askData(std::move(*page));
  auto& call = std::get<ProxyCall>(action);
  if (call.kind == ProxyCall::Kind::hls) return proxyHls(std::move(call));
  proxyWebRtc(std::move(call));
}

void HttpSession::answerAside(std::function<HttpResponse(WebService&, unsigned)> work) {
  // Some answers wait for seconds (the encoder, pandoc, Datasette): they are made beside the
  // network threads and come back to this connection's strand. The service counts them
  // instead of the request, and waits for their threads before the network threads' context
  // goes.
  exchangeDone();
  std::atomic<int>* underway = &service_.asideUnderway;
  // underway is a raw pointer to the service's counter. self is released before the count drops,
  // so once it reaches zero this thread no longer holds the session.
  ++*underway;
  std::thread([self = shared_from_this(), underway, work = std::move(work)]() mutable {
    // work runs on the new thread and reads only the request's version from the session.
    HttpResponse response = work(self->service_, self->request_.version());
    auto executor = self->stream_.get_executor();
    // The answer is posted back, so send runs on the stream's executor as every other step does.
    boost::asio::post(executor, [self, response = std::move(response)]() mutable {
      self->send(std::move(response));
    });
    self.reset();
    --*underway;
  }).detach();
}

void HttpSession::grabFrame() {
  answerAside([](WebService& service, unsigned version) {
    return grabAnswer(*service.pictures, service.grab(), version);
  });
}

void HttpSession::readPosted(ReadPost post) {
  // The body moves into the task, so the thread never touches request_ while the session waits.
  answerAside([post = std::move(post), body = std::move(request_.body())](WebService& service,
                                                                          unsigned version) {
    PostedRead read = service.documents->readPosted(post.name, post.app, body);
    if (read.status != 200) {
      return textResponse(static_cast<http::status>(read.status), read.body, version);
    }
    HttpResponse response{http::status::ok, version};
    writeJson(response, read.body);
    return response;
  });
}

void HttpSession::askData(DataPage page) {
  DataRequest ask;
  ask.method = std::string(request_.method_string());
  std::string_view target = toStd(request_.target());
  // The path goes without its query, and the query travels separately.
  ask.path = std::string(target.substr(0, target.find('?')));
  ask.query = std::string(queryOf(target));
  // Only headers that passedRequestHeader accepts are passed on.
  for (const auto& field : request_)
    if (passedRequestHeader(toStd(field.name_string())))
      ask.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  answerAside(
      [token = std::move(page.token), ask = std::move(ask)](WebService& service, unsigned version) {
        DataReply reply = service.documents->dataPage(token, ask);
        // A 404 from the data side becomes the same plain 404 the guard gives.
        if (reply.status == 404) return notFound(version);
        HttpResponse response{static_cast<http::status>(reply.status), version};
        for (const auto& [name, value] : reply.headers)
          response.insert(name, value);
        response.body() = std::move(reply.body);
        response.prepare_payload();
        return response;
      });
}

void HttpSession::sendDocument(const std::string& token) {
  DocFileAnswer answer = service_.documents->docFile(token);
  unsigned version = request_.version();
  if (answer.status == 404) return send(notFound(version));
  if (answer.status == 409) return send(textResponse(http::status::conflict, answer.body, version));
  // An answer without a file is sent as a JSON body.
  if (!answer.file) {
    HttpResponse response{http::status::ok, version};
    writeJson(response, answer.body);
    return send(std::move(response));
  }
  OpenFile::Facts facts;
  // A file whose size or modification time cannot be read is answered as not found.
  if (!answer.file->facts(facts)) return send(notFound(version));
  // A fresh 24-character hex boundary is used for every reply.
  FileReply reply = planFileReply(request_, facts.size, facts.modified, "application/pdf",
                                  toHex(randomBytes(12)));
  setFixedHeaders(reply.head);
  bool keepAlive = request_.keep_alive();
  reply.head.keep_alive(keepAlive);
  stream_.expires_never();
  auto self = shared_from_this();
  // The session is the sender's keep-alive, so stream_ outlives the transfer. The callback reopens
  // the connection only if the whole answer went out and keep-alive was asked for.
  auto sender = std::make_shared<FileSender>(stream_, self, std::move(answer.file),
                                             std::move(reply), [self, keepAlive](bool whole) {
                                               self->exchangeDone();
                                               if (whole && keepAlive) return self->doReadHeader();
                                               self->close();
                                             });
  sender->run();
}

void HttpSession::answerStatus() {
  fetchWhole(stream_.get_executor(), service_.ports.api, apiRequest(service_.ports.api),
             kApiTimeout, kWebRtcAnswerLimit,
             [self = shared_from_this()](std::optional<HttpResponse> answer) {
               Chat& chat = *self->service_.chat;
               Json status = statusJson(chat.feeds().hello(), standbyFrom(answer), chat.count(),
                                        self->service_.stunUrl());
               HttpResponse response{http::status::ok, 11};
               writeJson(response, encodeJson(status));
               self->send(std::move(response));
             });
}

void HttpSession::proxyWebRtc(ProxyCall call) {
  if (!call.checkVideoFull) return forwardWebRtc(std::move(call));
  auto shared = std::make_shared<ProxyCall>(std::move(call));
  fetchWhole(stream_.get_executor(), service_.ports.api, apiRequest(service_.ports.api),
             kApiTimeout, kWebRtcAnswerLimit,
             [self = shared_from_this(), shared](std::optional<HttpResponse> answer) {
               // A full viewer count gets the same 404 as an unknown path.
               if (webRtcReaders(answer) >= self->service_.maxViewers) {
                 return self->send(notFound());
               }
               self->forwardWebRtc(std::move(*shared));
             });
}

void HttpSession::forwardWebRtc(ProxyCall call) {
  // where is copied before call.forward is moved into fetchWhole, because the callback needs only
  // where.
  WebRtcTarget where = call.where;
  fetchWhole(stream_.get_executor(), call.port, std::move(call.forward), kWebRtcTimeout,
             kWebRtcAnswerLimit,
             [self = shared_from_this(), where](std::optional<HttpResponse> answer) {
               if (!answer) return self->send(badGateway());
               HttpResponse response{answer->result(), 11};
               shapeWebRtcHeaders(*answer, response, where, self->service_.key);
               response.body() = std::move(answer->body());
               response.prepare_payload();
               self->send(std::move(response));
             });
}

void HttpSession::proxyHls(ProxyCall call) {
  stream_.expires_never();
  auto self = shared_from_this();
  auto relay = std::make_shared<HlsRelay>(
      stream_, self, request_.keep_alive(), [self](HlsRelay::Outcome outcome) {
        // Nothing reached the guest yet, so a normal 502 goes out through send, which ends the
        // exchange.
        if (outcome == HlsRelay::Outcome::unreachable) return self->send(badGateway());
        self->exchangeDone();
        if (outcome == HlsRelay::Outcome::done && self->request_.keep_alive()) {
          return self->doReadHeader();
        }
        self->close();
      });
  relay->run(call.port, std::move(call.forward));
}

void HttpSession::send(HttpResponse response) {
  setFixedHeaders(response);
  // A zero version is answered as HTTP/1.1.
  response.version(request_.version() ? request_.version() : 11);
  // The connection stays open only when both the request and the answer allow it.
  bool keepAlive = request_.keep_alive() && response.keep_alive();
  response.keep_alive(keepAlive);
  // HEAD keeps the length and drops the body, so a 20-byte answer goes out with Content-Length 20
  // and no body.
  if (request_.method() == http::verb::head) {
    size_t length = response.body().size();
    response.body().clear();
    response.content_length(length);
  }
  // The response is held in a member because async_write needs it alive until onSent.
  response_ = std::make_shared<HttpResponse>(std::move(response));
  stream_.expires_never();
  http::async_write(stream_, *response_,
                    beast::bind_front_handler(&HttpSession::onSent, shared_from_this(), keepAlive));
}

void HttpSession::onSent(bool keepAlive, beast::error_code ec, size_t) {
  response_.reset();
  exchangeDone();
  // The refused body is drained only after the 413 has been written. A failed write closes at
  // once.
  if (!ec && draining_) return drain();
  if (ec || !keepAlive) return close();
  doReadHeader();
}

void HttpSession::close() {
  exchangeDone();
  beast::error_code ignored;
  // Shutting the send side before closing lets the guest see an orderly end.
  stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
  stream_.close();
}

void HttpSession::exchangeDone() {
  // exchangeDone is safe to call on every path: only the first call after a header lowers the
  // count.
  if (!busy_) return;
  busy_ = false;
  --service_.busy;
}

}  // namespace fz

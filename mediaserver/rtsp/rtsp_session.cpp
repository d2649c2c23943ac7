/*
 * Runs one RTSP connection: reads bytes, splits them into requests and interleaved '$' frames,
 * answers each request in order, and writes replies from a queue of shared buffers with one write
 * in flight. A publisher goes initial → announced → recordReady → recording and a reader goes
 * initial → playReady → playing; SETUP assigns per-track channels, PLAY or RECORD attaches the
 * session to a Path, and close() detaches it. Each async handler holds shared_from_this, so the
 * object lives while an operation is pending, and closed_ makes later handlers return at once.
 */
#include "mediaserver/rtsp/rtsp_session.h"

#include "mediaserver/core/auth.h"
#include "mediaserver/core/log.h"
#include "mediaserver/core/random.h"

#include <boost/asio/write.hpp>

#include <charconv>

namespace fz::mediaserver {

namespace asio = boost::asio;

namespace {

constexpr const char* kPublicMethods =
    "OPTIONS, DESCRIBE, ANNOUNCE, SETUP, PLAY, RECORD, PAUSE, GET_PARAMETER, SET_PARAMETER, "
    "TEARDOWN";
// Only sent to clients inside the Session header.
constexpr int kSessionTimeoutSeconds = 60;

RtspResponse status(int code) {
  return RtspResponse{code, {}, {}};
}

// Splits "live/trackID=1" into the path and the track control, when the last segment is one.
std::pair<std::string, std::string> splitControl(const std::string& uriPath) {
  // "live/trackID=1" gives {"live", "trackID=1"}, while "live" and "a/b" come back whole with an
  // empty control.
  size_t slash = uriPath.rfind('/');
  if (slash == std::string::npos) return {uriPath, ""};
  std::string last = uriPath.substr(slash + 1);
  if (last.rfind("trackID=", 0) == 0 || last.rfind("streamid=", 0) == 0) {
    return {uriPath.substr(0, slash), last};
  }
  return {uriPath, ""};
}

std::optional<int> controlNumber(const std::string& control) {
  size_t equals = control.find('=');
  if (equals == std::string::npos) return std::nullopt;
  int value = 0;
  auto text = std::string_view(control).substr(equals + 1);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the rest of the text: "trackID=" and "trackID=2x" give nothing.
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

RtspSession::RtspSession(asio::ip::tcp::socket socket, const ServerConfig& config,
                         PathManager& paths, Owner& owner, std::string id)
    : socket_(std::move(socket)),
      config_(config),
      paths_(paths),
      owner_(owner),
      id_(std::move(id)),
      idleTimer_(socket_.get_executor()),
      writeTimer_(socket_.get_executor()) {
  // -1 marks an interleaved channel that carries no announced track.
  channelTrack_.fill(-1);
  boost::system::error_code error;
  auto endpoint = socket_.remote_endpoint(error);
  // peer_ stays default when the address cannot be read; it is passed to authorize().
  if (!error) peer_ = endpoint.address();
}

RtspSession::~RtspSession() = default;

void RtspSession::start() {
  logDebug("[RTSP] [conn {}] opened from {}", id_, peer_.to_string());
  armIdleTimer();
  doRead();
}

void RtspSession::close(std::string_view reason) {
  if (closed_) return;
  closed_ = true;
  logInfo("[RTSP] [session {}] closed: {}", id_, reason);
  // Only a recording session is a publisher and only a playing one is a reader; release lets the
  // manager drop the path once nobody uses it.
  if (path_) {
    if (state_ == State::recording) path_->removePublisher(*this);
    if (state_ == State::playing) path_->removeReader(*this);
    path_ = nullptr;
    paths_.release(pathName_);
  }
  idleTimer_.cancel();
  writeTimer_.cancel();
  boost::system::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  output_.clear();
  queuedBytes_ = 0;
  // Comes last because the owner erases its entry here; the object itself lives on while handlers
  // still hold shared pointers to it.
  owner_.sessionClosed(id_);
}

void RtspSession::armIdleTimer() {
  // Players may stay silent while they watch; everyone else must keep talking.
  if (state_ == State::playing) {
    // Cancelling completes the pending wait with an error, which the handler ignores.
    idleTimer_.cancel();
    return;
  }
  // expires_after cancels any earlier wait, so each read pushes the deadline back by readTimeout.
  idleTimer_.expires_after(config_.readTimeout);
  idleTimer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
    if (!error) self->close("timed out");
  });
}

void RtspSession::doRead() {
  socket_.async_read_some(
      asio::buffer(readChunk_),
      [self = shared_from_this()](const boost::system::error_code& error, size_t bytes) {
        self->onRead(error, bytes);
      });
}

void RtspSession::onRead(const boost::system::error_code& error, size_t bytes) {
  if (closed_) return;
  if (error) return close(error == asio::error::eof ? "the client left" : error.message());
  input_.insert(input_.end(), readChunk_.begin(), readChunk_.begin() + bytes);
  armIdleTimer();
  processInput();
  if (closed_) return;
  // Checked after processing, so only bytes still unparsed count, such as a request or frame that
  // has not fully arrived.
  if (input_.size() > kMaxReadBuffer) return close("request too large");
  // Once a close is waiting for the last write, no further reads are started.
  if (closeReason_.empty()) doRead();
}

void RtspSession::processInput() {
  size_t at = 0;
  while (!closed_ && closeReason_.empty() && at < input_.size()) {
    std::span<const uint8_t> rest(input_.data() + at, input_.size() - at);
    // An interleaved frame is '$', a channel byte, a 2-byte big-endian length and the payload:
    // "$", 0, 0x05, 0xDC carries 1500 bytes on channel 0.
    if (rest[0] == '$') {
      if (rest.size() < 4) break;
      size_t length = (size_t(rest[2]) << 8) | rest[3];
      if (rest.size() < 4 + length) break;
      onInterleaved(rest[1], rest.subspan(4, length));
      at += 4 + length;
      continue;
    }
    RtspParse parsed = RtspParse::parse(rest);
    // A partial request stays in input_ for the next read.
    if (parsed.status == RtspParse::Status::incomplete) break;
    if (parsed.status == RtspParse::Status::invalid) {
      logWarn("[RTSP] [conn {}] bad request: {}", id_, parsed.error);
      std::string text = status(400).serialize();
      enqueue(std::make_shared<Bytes>(text.begin(), text.end()));
      // The rest of the input is dropped since the stream cannot be realigned after bad bytes.
      input_.clear();
      closeWhenSent("bad request");
      return;
    }
    at += parsed.consumed;
    handleRequest(parsed.request);
  }
  // The consumed prefix is erased once after the loop, so spans into input_ stay valid while it
  // runs.
  if (!closed_ && at <= input_.size())
    input_.erase(input_.begin(), input_.begin() + static_cast<ptrdiff_t>(at));
}

void RtspSession::enqueue(SharedBytes bytes) {
  if (closed_) return;
  // queuedBytes_ counts every queued buffer, including the one being written.
  queuedBytes_ += bytes->size();
  output_.push_back(std::move(bytes));
  // Only one async_write runs at a time; onWrite starts the next.
  if (!writing_) doWrite();
}

void RtspSession::doWrite() {
  if (output_.empty() || closed_) return;
  writing_ = true;
  // Each buffer gets its own deadline; if it passes while writing_ is still set, the session
  // closes.
  writeTimer_.expires_after(config_.writeTimeout);
  writeTimer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
    if (!error && self->writing_) self->close("write timed out");
  });
  // The front buffer stays in output_ until its write completes, so its bytes outlive the
  // operation.
  asio::async_write(socket_, asio::buffer(*output_.front()),
                    [self = shared_from_this()](const boost::system::error_code& error, size_t) {
                      self->onWrite(error);
                    });
}

void RtspSession::onWrite(const boost::system::error_code& error) {
  // writing_ is cleared first so a pending write-timer handler sees no write in progress.
  writing_ = false;
  writeTimer_.cancel();
  if (closed_) return;
  if (error) return close(error.message());
  queuedBytes_ -= output_.front()->size();
  output_.pop_front();
  // A reason from closeWhenSent acts only when the queue has drained, so the final reply (a 400 or
  // a TEARDOWN's 200) reaches the client before the socket closes.
  if (output_.empty() && !closeReason_.empty()) return close(closeReason_);
  doWrite();
}

void RtspSession::closeWhenSent(std::string reason) {
  closeReason_ = std::move(reason);
  // With nothing queued or in flight the session closes at once.
  if (output_.empty() && !writing_) close(closeReason_);
}

std::string RtspSession::sessionHeader() const {
  return fmt::format("{};timeout={}", id_, kSessionTimeoutSeconds);
}

void RtspSession::handleRequest(const RtspRequest& request) {
  logDebug("[RTSP] [conn {}] {} {}", id_, request.method, request.uri);
  RtspResponse response;
  auto cseq = request.header("CSeq");
  int cseqValue = -1;
  if (cseq) {
    auto [end, error] = std::from_chars(cseq->data(), cseq->data() + cseq->size(), cseqValue);
    // A missing, non-numeric or negative CSeq gives a 400 without calling answer(), so the request
    // has no effect.
    if (error != std::errc() || end != cseq->data() + cseq->size() || cseqValue < 0) cseqValue = -1;
  }
  if (cseqValue < 0) {
    response = status(400);
  } else {
    response = answer(request);
    // CSeq is put first among the response headers.
    response.headers.insert(response.headers.begin(), {"CSeq", std::to_string(cseqValue)});
  }
  response.headers.emplace_back("Server", "fizzmoot-media");
  if (response.status >= 400) {
    logInfo("[RTSP] [conn {}] {} {}: {} {}", id_, request.method, request.uri, response.status,
            rtspReason(response.status));
  }
  std::string text = response.serialize();
  enqueue(std::make_shared<Bytes>(text.begin(), text.end()));
  // Only a successful TEARDOWN ends the session, and only after its reply is sent.
  if (request.method == "TEARDOWN" && response.status == 200) closeWhenSent("teardown");
}

RtspResponse RtspSession::answer(const RtspRequest& request) {
  const std::string& method = request.method;
  if (method != "OPTIONS" && method != "DESCRIBE" && method != "ANNOUNCE" &&
      state_ != State::initial) {
    // Once setup has begun, a Session header naming another id gets 454; a request without one is
    // let through.
    if (auto session = request.header("Session")) {
      std::string_view value = *session;
      // Parameters such as ";timeout=" are cut off before the id is compared.
      value = value.substr(0, value.find(';'));
      if (value != id_) return status(454);
    }
  }
  if (method == "OPTIONS") {
    RtspResponse response;
    response.headers.emplace_back("Public", kPublicMethods);
    return response;
  }
  if (method == "DESCRIBE") return onDescribe(request);
  if (method == "ANNOUNCE") return onAnnounce(request);
  if (method == "SETUP") return onSetup(request);
  if (method == "PLAY") return onPlay(request);
  if (method == "RECORD") return onRecord(request);
  if (method == "GET_PARAMETER" || method == "SET_PARAMETER") {
    RtspResponse response;
    if (state_ != State::initial) response.headers.emplace_back("Session", sessionHeader());
    return response;
  }
  if (method == "PAUSE") return status(state_ == State::playing ? 501 : 455);
  // The empty 200 is what lets handleRequest close the session after sending it.
  if (method == "TEARDOWN") return RtspResponse{};
  return status(501);
}

std::optional<RtspResponse> RtspSession::checkAccess(const RtspRequest& request,
                                                     std::string_view action,
                                                     const std::string& pathName) {
  std::optional<Credentials> credentials;
  if (auto header = request.header("Authorization")) credentials = parseBasicAuthorization(*header);
  // askForCredentials becomes a 401 with a Basic challenge; denied falls through to 403.
  switch (authorize(config_.authInternalUsers, action, pathName, peer_, credentials)) {
    case AuthResult::allowed:
      return std::nullopt;
    case AuthResult::askForCredentials: {
      RtspResponse response = status(401);
      response.headers.emplace_back("WWW-Authenticate", "Basic realm=\"fizzmoot-media\"");
      return response;
    }
    case AuthResult::denied:
      break;
  }
  return status(403);
}

RtspResponse RtspSession::onDescribe(const RtspRequest& request) {
  // DESCRIBE may be repeated before PLAY, but not once publishing or playing has started.
  if (state_ != State::initial && state_ != State::playReady) return status(455);
  auto uriPath = rtspUriPath(request.uri);
  if (!uriPath || !isValidPathName(*uriPath)) return status(400);
  if (auto denied = checkAccess(request, "read", *uriPath)) return *denied;
  Path* path = paths_.find(*uriPath);
  // A path that exists but is not available is answered like an unknown one.
  if (!path || !path->available()) return status(404);
  pathName_ = *uriPath;
  // Kept so that SETUP numbers tracks the same way as the SDP sent here.
  described_ = path->description();
  RtspResponse response;
  // The trailing slash lets relative controls such as trackID=0 resolve under the request URI.
  response.headers.emplace_back("Content-Base", fmt::format("{}/", request.uri));
  response.headers.emplace_back("Content-Type", "application/sdp");
  response.body = buildSdp(described_, pathName_);
  return response;
}

RtspResponse RtspSession::onAnnounce(const RtspRequest& request) {
  if (state_ != State::initial) return status(455);
  auto uriPath = rtspUriPath(request.uri);
  if (!uriPath || !isValidPathName(*uriPath)) return status(400);
  if (auto denied = checkAccess(request, "publish", *uriPath)) return *denied;
  // The type only has to start with application/sdp, so parameters may follow it.
  if (auto type = request.header("Content-Type"); !type || type->find("application/sdp") != 0) {
    return status(415);
  }
  auto sdp = Sdp::parse(request.body);
  if (!sdp) return status(400);
  AnnouncedTracks tracks;
  if (auto error = readAnnouncedTracks(*sdp, tracks); !error.empty()) {
    logWarn("[RTSP] [conn {}] announce refused: {}", id_, error);
    return status(415);
  }
  // A publisher may only use a name the configuration covers; RECORD later creates the path from
  // that entry.
  if (!findPathConfig(config_, *uriPath)) return status(404);
  pathName_ = *uriPath;
  announced_ = std::move(*sdp);
  tracks_ = std::move(tracks);
  // SPS and PPS from the SDP seed the parameter sets, so an IDR can be a key frame even if the
  // stream never sends them in band.
  parameterSets_ = {tracks_.description.sps, tracks_.description.pps};
  state_ = State::announced;
  RtspResponse response;
  response.headers.emplace_back("Session", sessionHeader());
  return response;
}

RtspResponse RtspSession::onSetup(const RtspRequest& request) {
  auto transportHeader = request.header("Transport");
  if (!transportHeader) return status(400);
  auto transport = parseTransport(*transportHeader);
  if (!transport) return status(400);
  if (!transport->tcp || !transport->unicast || !config_.allowsTransport("tcp")) return status(461);
  auto uriPath = rtspUriPath(request.uri);
  if (!uriPath) return status(400);
  auto [pathPart, control] = splitControl(*uriPath);

  int track = -1;  // 0 video, 1 audio
  if (state_ == State::announced || state_ == State::recordReady) {
    // A publisher's SETUP URI may name the path itself or the path with a track control.
    if (pathPart != pathName_ && *uriPath != pathName_) return status(400);
    for (int candidate : {tracks_.videoIndex, tracks_.audioIndex}) {
      if (candidate < 0) continue;
      const std::string& mediaControl = announced_.media[candidate].control;
      // With a control segment either the SDP control or the full URI may match; without one only
      // an SDP control equal to the full URI does.
      bool matches = !control.empty() ? mediaControl == control || request.uri == mediaControl
                                      : request.uri == mediaControl;
      if (matches) track = candidate == tracks_.videoIndex ? 0 : 1;
    }
    if (track < 0) {
      // Without usable controls, tracks are set up in the order they were announced.
      for (int candidate : {std::min(tracks_.videoIndex, tracks_.audioIndex),
                            std::max(tracks_.videoIndex, tracks_.audioIndex)}) {
        if (candidate < 0) continue;
        int kind = candidate == tracks_.videoIndex ? 0 : 1;
        if (!trackSetUp_[kind]) {
          track = kind;
          break;
        }
      }
    }
    if (track < 0 || trackSetUp_[track]) return status(400);
    // Without a requested channel, video gets 0-1 and audio gets 2-3.
    int channel = transport->channelRtp >= 0 ? transport->channelRtp : track * 2;
    // Only the RTP channel is marked as taken in channelTrack_.
    if (channel > 254 || channelTrack_[channel] >= 0) return status(400);
    channelTrack_[channel] = static_cast<int8_t>(track);
    trackSetUp_[track] = true;
    state_ = State::recordReady;
    RtspResponse response;
    response.headers.emplace_back(
        "Transport", fmt::format("RTP/AVP/TCP;unicast;interleaved={}-{}", channel, channel + 1));
    response.headers.emplace_back("Session", sessionHeader());
    return response;
  }

  if (state_ != State::initial && state_ != State::playReady) return status(455);
  if (transport->record) return status(400);
  if (!isValidPathName(pathPart)) return status(400);
  if (auto denied = checkAccess(request, "read", pathPart)) return *denied;
  Path* path = paths_.find(pathPart);
  if (!path || !path->available()) return status(404);
  // All tracks of one player session must come from the same path.
  if (state_ == State::playReady && pathPart != pathName_) return status(459);
  // The description is read again when the path changes or DESCRIBE was skipped.
  if (pathName_ != pathPart || (!described_.hasVideo && !described_.hasAudio)) {
    pathName_ = pathPart;
    described_ = path->description();
  }
  auto number = control.empty() ? std::optional<int>(0) : controlNumber(control);
  if (!number) return status(400);
  int videoNumber = described_.hasVideo ? 0 : -1;
  // Numbers follow the SDP order: video 0 and audio 1 when both exist, audio 0 when alone, so in
  // an audio-only path number 0 picks track 1.
  int audioNumber = described_.hasAudio ? (described_.hasVideo ? 1 : 0) : -1;
  if (*number == videoNumber) track = 0;
  if (*number == audioNumber) track = 1;
  if (track < 0) return status(404);
  Outgoing& out = outgoing_[track];
  if (out.channel >= 0) return status(400);
  int channel = transport->channelRtp >= 0 ? transport->channelRtp : track * 2;
  int otherChannel = outgoing_[1 - track].channel;
  // Each track uses a pair of channels; with the other track on 0, channel 1 overlaps (1 <= 1 and
  // 0 <= 2) while channel 2 does not.
  bool overlaps = otherChannel >= 0 && channel <= otherChannel + 1 && otherChannel <= channel + 1;
  if (channel > 254 || overlaps) return status(400);
  out.channel = channel;
  // Each track gets a random SSRC, starting sequence number and timestamp base.
  out.ssrc = randomU32();
  out.sequence = static_cast<uint16_t>(randomU32());
  out.timestampBase = randomU32();
  state_ = State::playReady;
  RtspResponse response;
  response.headers.emplace_back(
      "Transport", fmt::format("RTP/AVP/TCP;unicast;interleaved={}-{};ssrc={:08X}", channel,
                               channel + 1, out.ssrc));
  response.headers.emplace_back("Session", sessionHeader());
  return response;
}

RtspResponse RtspSession::onPlay(const RtspRequest&) {
  // A repeated PLAY is answered without changing anything.
  if (state_ == State::playing) {
    RtspResponse response;
    response.headers.emplace_back("Session", sessionHeader());
    return response;
  }
  if (state_ != State::playReady) return status(455);
  Path* path = paths_.find(pathName_);
  if (!path || !path->available()) return status(404);
  path_ = path;
  state_ = State::playing;
  // Being in the playing state makes armIdleTimer cancel the idle timeout.
  armIdleTimer();
  // The reader is added after path_ and state_ are set, so close() will remove it.
  path_->addReader(*this);
  RtspResponse response;
  response.headers.emplace_back("Session", sessionHeader());
  response.headers.emplace_back("Range", "npt=0.000-");
  return response;
}

RtspResponse RtspSession::onRecord(const RtspRequest&) {
  if (state_ != State::recordReady) return status(455);
  // Every announced track must have been set up before recording can start.
  bool allSetUp =
      (tracks_.videoIndex < 0 || trackSetUp_[0]) && (tracks_.audioIndex < 0 || trackSetUp_[1]);
  if (!allSetUp) return status(455);
  Path* path = paths_.findOrCreate(pathName_);
  if (!path) return status(404);
  if (auto error = path->addPublisher(*this, tracks_.description); !error.empty()) {
    logWarn("[RTSP] [conn {}] {}", id_, error);
    // Releasing hands the name back so the manager can drop a path that findOrCreate just made.
    paths_.release(pathName_);
    return status(400);
  }
  path_ = path;
  state_ = State::recording;
  recordStart_ = std::chrono::steady_clock::now();
  RtspResponse response;
  response.headers.emplace_back("Session", sessionHeader());
  return response;
}

void RtspSession::onReplaced() {
  // The path already forgot us; close without touching it.
  path_ = nullptr;
  paths_.release(pathName_);
  auto self = shared_from_this();
  // Posted so that close() runs after the path's own call has returned rather than inside it; the
  // captured pointer keeps the session alive until then.
  asio::post(socket_.get_executor(), [self] { self->close("replaced by another publisher"); });
}

void RtspSession::onSourceLost() {
  // The same as onReplaced: the path is forgotten before close() runs later, so close() does not
  // detach from it.
  path_ = nullptr;
  paths_.release(pathName_);
  auto self = shared_from_this();
  asio::post(socket_.get_executor(), [self] { self->close("the path has no source any more"); });
}

}  // namespace fz::mediaserver

/*
 * Drives one WHEP viewing session from the client side for tests. connect() POSTs an SDP offer to
 * loopback through a plain HTTP/1.1 exchange, then reads the answer's ICE credentials and its
 * first loopback UDP candidate. It then alternates STUN binding requests and a DTLS client
 * handshake over one connected UDP socket until both finish. The handshake runs through memory
 * BIOs: each flight OpenSSL writes is drained and sent by hand, and each received DTLS record is
 * written back in. Once DTLS completes, exported keying material sets up the outbound and inbound
 * SRTP contexts; poll() then reads waiting datagrams and handle() updates the public counters.
 * keepAlive(), sendRtcp() and poll() rely on the remote credentials, the connected socket and the
 * SRTP keys that connect() sets.
 */
#include "mediaserver/webrtc/test_viewer.h"

#include "mediaserver/rtp/rtp_packet.h"
#include "mediaserver/webrtc/stun.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace fz::mediaserver::webrtc {
namespace {

// Maps each random byte onto the 36 lowercase letters and digits by taking it modulo 36, giving an
// n-character ICE ufrag or password.
std::string token(size_t n) {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string out(n, 'a');
  Bytes bytes(n);
  RAND_bytes(bytes.data(), int(n));
  for (size_t i = 0; i < n; ++i) out[i] = kAlphabet[bytes[i] % 36];
  return out;
}

// Returns the value of the first "a=name:" line up to the line end, or an empty string when there
// is none.
std::string attribute(const std::string& sdp, const std::string& name) {
  size_t at = sdp.find("a=" + name + ":");
  if (at == std::string::npos) return "";
  // Skips "a=", the name and the colon; for "ice-pwd" that is 7 + 3 = 10 characters from the
  // match.
  at += name.size() + 3;
  return sdp.substr(at, sdp.find_first_of("\r\n", at) - at);
}

}  // namespace

// Sends one request with Connection: close, then reads until the peer closes or a recv waits out
// the 5-second timeout, so the whole reply is in memory before it is parsed.
int httpExchange(uint16_t port, const std::string& method, const std::string& target,
                 const std::string& contentType, const std::string& body, std::string& replyBody,
                 std::string* location) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return 0;
  }
  std::string request = fmt::format(
      "{} {} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: {}\r\n"
      "Content-Length: {}\r\n\r\n{}",
      method, target, contentType, body.size(), body);
  size_t sent = 0;
  while (sent < request.size()) {
    ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    // A failed or zero-length send stops sending, but the reply is still read and parsed.
    if (n <= 0) break;
    sent += size_t(n);
  }
  std::string reply;
  char buffer[8192];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, size_t(n));
  ::close(fd);
  // A reply that does not start with this status line gives 0, the same value as a connection
  // failure.
  if (!reply.starts_with("HTTP/1.1 ")) return 0;
  // The status code begins right after the 9 characters of "HTTP/1.1 ".
  int status = std::atoi(reply.c_str() + 9);
  size_t headersEnd = reply.find("\r\n\r\n");
  std::string headers = reply.substr(0, headersEnd);
  // Without a blank line ending the headers, the body is empty and the whole reply counts as
  // headers.
  replyBody = headersEnd == std::string::npos ? "" : reply.substr(headersEnd + 4);
  if (location) {
    size_t at = headers.find("\r\nLocation: ");
    if (at != std::string::npos) {
      // Skips the CRLF and "Location: " (12 characters); only a header written in exactly this
      // case is found.
      at += 12;
      *location = headers.substr(at, headers.find("\r\n", at) - at);
    }
  }
  return status;
}

// Builds a self-signed P-256 certificate, valid from an hour ago until a day ahead, and publishes
// its SHA-256 digest as colon-separated uppercase hex for the offer's a=fingerprint.
TestViewer::TestViewer() : localUfrag_(token(8)), localPwd_(token(24)) {
  context_ = SSL_CTX_new(DTLS_client_method());
  EVP_PKEY* key = EVP_EC_gen("prime256v1");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_set_issuer_name(cert, X509_get_subject_name(cert));
  X509_sign(cert, key, EVP_sha256());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  X509_digest(cert, EVP_sha256(), digest, &length);
  fingerprint_ = "sha-256 ";
  for (unsigned i = 0; i < length; ++i) fingerprint_ += fmt::format("{}{:02X}", i ? ":" : "", digest[i]);
  SSL_CTX_use_certificate(context_, cert);
  SSL_CTX_use_PrivateKey(context_, key);
  SSL_CTX_set_tlsext_use_srtp(context_, srtpProfiles());
  // The callback returns 1, so the handshake accepts whatever certificate the server presents.
  SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 1; });
  // The context holds its own references after the use calls, so the local certificate and key are
  // released here.
  X509_free(cert);
  EVP_PKEY_free(key);
  ssl_ = SSL_new(context_);
  // Both BIOs are memory buffers: nothing OpenSSL writes reaches the socket until connect() drains
  // the write BIO, and received records must be written into the read BIO.
  SSL_set_bio(ssl_, BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
  // The MTU is fixed at 1200 and MTU probing is turned off, because a memory BIO has no path MTU
  // to query.
  SSL_set_mtu(ssl_, 1200);
  SSL_set_options(ssl_, SSL_OP_NO_QUERY_MTU);
  SSL_set_connect_state(ssl_);
  socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  // A 1 MiB receive buffer holds bursts of video that arrive between poll() calls.
  int size = 1 << 20;
  setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

TestViewer::~TestViewer() {
  if (socket_ >= 0) ::close(socket_);
  if (ssl_) SSL_free(ssl_);
  if (context_) SSL_CTX_free(context_);
}

void TestViewer::sendDatagram(std::span<const uint8_t> data) {
  ::send(socket_, data.data(), data.size(), 0);
}

// Returns an empty string on success, "offer only" for a zero timeout, or an error text; the
// answer and the Location header are kept in either case.
std::string TestViewer::connect(uint16_t httpPort, const std::string& pathName,
                                std::chrono::milliseconds timeout) {
  // Bundles a receive-only H.264 section (payload type 102, packetization mode 1) and an Opus one
  // (111), both with the same ICE credentials and fingerprint; actpass leaves the DTLS server role
  // to the answerer.
  std::string offer = fmt::format(
      "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0 1\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 102\r\nc=IN IP4 0.0.0.0\r\na=ice-ufrag:{0}\r\na=ice-pwd:{1}\r\n"
      "a=fingerprint:{2}\r\na=setup:actpass\r\na=mid:0\r\na=recvonly\r\na=rtcp-mux\r\n"
      "a=rtpmap:102 H264/90000\r\na=rtcp-fb:102 nack\r\na=rtcp-fb:102 nack pli\r\n"
      "a=fmtp:102 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=4d001f\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 0.0.0.0\r\na=ice-ufrag:{0}\r\na=ice-pwd:{1}\r\n"
      "a=fingerprint:{2}\r\na=setup:actpass\r\na=mid:1\r\na=recvonly\r\na=rtcp-mux\r\n"
      "a=rtpmap:111 opus/48000/2\r\na=fmtp:111 minptime=10;useinbandfec=1\r\n",
      localUfrag_, localPwd_, fingerprint_);
  int status = httpExchange(httpPort, "POST", "/" + pathName + "/whep", "application/sdp", offer,
                            answer_, &location_);
  if (status != 201) return fmt::format("POST answered {}: {}", status, answer_);
  remoteUfrag_ = attribute(answer_, "ice-ufrag");
  // With a zero timeout only the remote ufrag is read and nothing is sent over UDP.
  if (timeout.count() == 0) return "offer only";
  remotePwd_ = attribute(answer_, "ice-pwd");
  // The first UDP candidate.
  std::string candidate;
  // Keeps the first a=candidate line that is UDP and mentions 127.0.0.1.
  for (size_t at = 0; (at = answer_.find("a=candidate:", at)) != std::string::npos; ++at) {
    std::string line = answer_.substr(at + 12, answer_.find("\r\n", at) - at - 12);
    if (line.find(" udp ") != std::string::npos && line.find("127.0.0.1") != std::string::npos) {
      candidate = line;
      break;
    }
  }
  if (candidate.empty()) return "no UDP candidate on 127.0.0.1 in the answer";
  int port = std::atoi(candidate.substr(candidate.find("127.0.0.1") + 10).c_str());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // Non-blocking, so each receive loop below empties the socket and then returns.
  fcntl(socket_, F_SETFL, O_NONBLOCK);

  auto deadline = std::chrono::steady_clock::now() + timeout;
  bool iceDone = false;
  // The zero time point makes the first pass send at once.
  auto lastSend = std::chrono::steady_clock::time_point{};
  while (std::chrono::steady_clock::now() < deadline) {
    auto now = std::chrono::steady_clock::now();
    // Every 100 ms this sends a STUN binding request until a valid success arrives; after that it
    // runs DTLS timeout handling and a handshake step, which resend a lost flight.
    if (now - lastSend > std::chrono::milliseconds(100)) {
      lastSend = now;
      if (!iceDone) {
        keepAlive();
      } else if (!connected_) {
        DTLSv1_handle_timeout(ssl_);
        SSL_do_handshake(ssl_);
      }
    }
    if (iceDone && !connected_) {
      // Each pass retries the handshake, so records fed into the read BIO are processed right
      // away.
      if (SSL_do_handshake(ssl_) == 1) {
        connected_ = true;
        SRTP_PROTECTION_PROFILE* profile = SSL_get_selected_srtp_profile(ssl_);
        // Key and salt lengths for the negotiated profile: 16 + 14 bytes by default, 16 + 12 for
        // AES-128-GCM, 32 + 12 for AES-256-GCM.
        size_t keyLength = 16, saltLength = 14;
        if (profile->id == SRTP_AEAD_AES_128_GCM) saltLength = 12;
        else if (profile->id == SRTP_AEAD_AES_256_GCM) keyLength = 32, saltLength = 12;
        // The exported block is client key, server key, client salt, server salt; by default that
        // is 2 * (16 + 14) = 60 bytes, with the client salt starting at byte 32.
        Bytes material(2 * (keyLength + saltLength));
        static const char kLabel[] = "EXTRACTOR-dtls_srtp";
        SSL_export_keying_material(ssl_, material.data(), material.size(), kLabel, sizeof kLabel - 1,
                                   nullptr, 0, 0);
        Bytes client(material.begin(), material.begin() + keyLength);
        client.insert(client.end(), material.begin() + 2 * keyLength,
                      material.begin() + 2 * keyLength + saltLength);
        Bytes server(material.begin() + keyLength, material.begin() + 2 * keyLength);
        server.insert(server.end(), material.begin() + 2 * keyLength + saltLength, material.end());
        // The viewer is the DTLS client, so it protects what it sends with the client key and salt
        // and decrypts with the server's.
        out_.init(int(profile->id), client, true);
        in_.init(int(profile->id), server, false);
      }
    }
    // Whatever OpenSSL queued in the write BIO is read out and sent before the loop returns or
    // waits.
    BIO* wbio = SSL_get_wbio(ssl_);
    while (BIO_ctrl_pending(wbio) > 0) {
      Bytes data(BIO_ctrl_pending(wbio));
      data.resize(size_t(BIO_read(wbio, data.data(), int(data.size()))));
      sendDatagram(data);
    }
    // Returns only after the handshake's final flight has been sent.
    if (connected_) return "";
    pollfd p{socket_, POLLIN, 0};
    ::poll(&p, 1, 20);
    uint8_t buffer[2048];
    for (ssize_t n; (n = ::recv(socket_, buffer, sizeof buffer, 0)) > 0;) {
      std::span<const uint8_t> data(buffer, size_t(n));
      // The first byte sorts datagrams: below 4 is STUN and 20 to 63 is DTLS; SRTP arriving early
      // is dropped.
      if (data[0] < 4) {
        auto message = stun::parse(data);
        // ICE counts as done only for a binding success whose message integrity checks out against
        // the server's password.
        if (message && message->type == stun::kBindingSuccess &&
            stun::checkIntegrity(data, *message, remotePwd_))
          iceDone = true;
      } else if (data[0] >= 20 && data[0] <= 63) {
        BIO_write(SSL_get_rbio(ssl_), data.data(), int(data.size()));
      }
    }
  }
  // The error text names the stage that was still unfinished at the deadline.
  return iceDone ? "DTLS did not complete" : "ICE did not complete";
}

// USERNAME is the server's ufrag followed by ours, and the request is signed with the server's
// password; USE-CANDIDATE nominates this pair.
void TestViewer::keepAlive() {
  stun::Builder request(stun::kBindingRequest, stun::randomTransaction());
  request.addString(stun::kAttrUsername, remoteUfrag_ + ":" + localUfrag_);
  uint8_t priority[4] = {0x6e, 0, 0x1e, 0xff};
  request.addAttribute(stun::kAttrPriority, priority);
  uint8_t tie[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  request.addAttribute(stun::kAttrIceControlling, tie);
  request.addAttribute(stun::kAttrUseCandidate, {});
  Bytes bytes = request.finish(remotePwd_);
  sendDatagram(bytes);
}

void TestViewer::sendRtcp(Bytes packet) {
  // A packet that fails protection is not sent.
  if (out_.protectRtcp(packet)) sendDatagram(packet);
}

// Reads until recv fails, which on the non-blocking socket means nothing is waiting; the count
// includes datagrams that handle() ignores.
int TestViewer::poll() {
  int handled = 0;
  uint8_t buffer[2048];
  for (ssize_t n; (n = ::recv(socket_, buffer, sizeof buffer, 0)) > 0;) {
    handle(std::span<const uint8_t>(buffer, size_t(n)));
    ++handled;
  }
  return handled;
}

void TestViewer::handle(std::span<const uint8_t> datagram) {
  // Only first bytes 128 to 191 (RTP version 2) are taken, so STUN and DTLS arriving after the
  // handshake are ignored.
  if (datagram.empty() || datagram[0] < 128 || datagram[0] > 191) return;
  Bytes packet(datagram.begin(), datagram.end());
  // A second byte of 192 to 223 marks RTCP; such packets are decrypted only to count failures and
  // are not parsed further.
  if (datagram.size() >= 2 && datagram[1] >= 192 && datagram[1] <= 223) {
    if (!in_.unprotectRtcp(packet)) ++undecryptable;
    return;
  }
  auto when = std::chrono::steady_clock::now();
  // With dropNext set, the next video datagram (payload type 102, marker bit masked off) is
  // discarded before decryption, and its sequence number is read from the clear header bytes 2 and
  // 3.
  if (dropNext && datagram.size() > 12 && (datagram[1] & 0x7F) == 102) {
    dropNext = false;
    droppedSequence = uint16_t((datagram[2] << 8) | datagram[3]);
    return;
  }
  // Each packet that fails SRTP decryption is counted and skipped.
  if (!in_.unprotectRtp(packet)) {
    ++undecryptable;
    return;
  }
  auto rtp = RtpPacket::parse(packet);
  if (!rtp) return;
  if (rtp->payloadType == 102) {
    ++videoPackets;
    videoBytes += datagram.size();
    videoSsrc = rtp->ssrc;
    // A payload whose first byte carries NAL unit type 7 (an SPS) counts as a key frame.
    if (!rtp->payload.empty() && (rtp->payload[0] & 0x1F) == 7) ++keyFrames;
    // A packet with the marker bit ends a frame; its RTP timestamp and arrival time go to
    // frameEnds.
    if (rtp->marker) frameEnds.push_back({rtp->timestamp, when});
    // The dropped sequence number arriving again, as a retransmission, sets recovered.
    if (droppedSequence && rtp->sequenceNumber == *droppedSequence) recovered = true;
    // A sequence number already among the last 64 video packets counts as a repeat; the window
    // drops its oldest entry once it grows past 64.
    if (std::find(lastSequences.begin(), lastSequences.end(), rtp->sequenceNumber) != lastSequences.end())
      ++repeats;
    lastSequences.push_back(rtp->sequenceNumber);
    if (lastSequences.size() > 64) lastSequences.erase(lastSequences.begin());
  } else {
    ++audioPackets;
  }
}

}  // namespace fz::mediaserver::webrtc

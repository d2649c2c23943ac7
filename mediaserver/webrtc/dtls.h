// DTLS-SRTP (RFC 5763, 5764): one certificate per run, a DTLS server per session on memory
// BIOs (we answer a=setup:passive), and the SRTP contexts keyed from its handshake.
#pragma once

#include "mediaserver/media/frame.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;
typedef struct srtp_ctx_t_ srtp_ctx_t;

namespace fz::mediaserver::webrtc {

// The server's certificate and its DTLS context, made fresh at start.
class DtlsIdentity {
 public:
  ~DtlsIdentity();
  // Nothing (and an error text) when OpenSSL refuses.
  static std::unique_ptr<DtlsIdentity> create(std::string& error);
  // "sha-256 AB:CD:..." for a=fingerprint.
  const std::string& fingerprint() const { return fingerprint_; }
  SSL_CTX* context() const { return context_; }

 private:
  DtlsIdentity() = default;
  SSL_CTX* context_ = nullptr;
  std::string fingerprint_;
};

struct SrtpKeys {
  int profile = 0;  // OpenSSL's SRTP profile id
  Bytes localKey;   // key then salt, ours (we are the DTLS server)
  Bytes remoteKey;
};

class DtlsTransport {
 public:
  // expectedFingerprint: the offer's a=fingerprint ("sha-256 AB:...").
  DtlsTransport(const DtlsIdentity& identity, std::string expectedFingerprint);
  ~DtlsTransport();
  DtlsTransport(const DtlsTransport&) = delete;
  DtlsTransport& operator=(const DtlsTransport&) = delete;

  // Feeds one received DTLS record datagram; returns datagrams to send back.
  std::vector<Bytes> receive(std::span<const uint8_t> datagram);
  // Retransmits the last flight when its timer ran out.
  std::vector<Bytes> onTimer();

  bool connected() const { return connected_; }
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  // The SRTP keys once connected.
  const std::optional<SrtpKeys>& keys() const { return keys_; }

  static constexpr size_t kMtu = 1200;

 private:
  std::vector<Bytes> drain();
  void afterHandshake();

  SSL* ssl_ = nullptr;
  std::string expected_;
  bool connected_ = false;
  bool failed_ = false;
  std::string error_;
  std::optional<SrtpKeys> keys_;
};

// One direction of SRTP/SRTCP.
class SrtpContext {
 public:
  SrtpContext() = default;
  ~SrtpContext();
  SrtpContext(const SrtpContext&) = delete;
  SrtpContext& operator=(const SrtpContext&) = delete;

  // outbound: we protect with key; otherwise we unprotect.
  bool init(int profile, std::span<const uint8_t> key, bool outbound);
  // In place; the buffer must have room for the tag (kMaxTrailer). False on error.
  bool protectRtp(Bytes& packet);
  bool protectRtcp(Bytes& packet);
  bool unprotectRtp(Bytes& packet);
  bool unprotectRtcp(Bytes& packet);
  bool ready() const { return session_ != nullptr; }

  static constexpr size_t kMaxTrailer = 148;

 private:
  srtp_ctx_t* session_ = nullptr;
};

// The profile names we offer to OpenSSL, in order of preference.
const char* srtpProfiles();

}  // namespace fz::mediaserver::webrtc

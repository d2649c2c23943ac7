/*
 * Sets up DTLS-SRTP for WebRTC sessions. DtlsIdentity makes one self-signed P-256 certificate and
 * a DTLS server context. Each DtlsTransport runs a handshake over two memory BIOs: the caller
 * feeds received datagrams to receive() and sends whatever it and onTimer() return. When the
 * handshake ends, the peer certificate's SHA-256 fingerprint is compared with the offer's, and
 * SRTP keys are exported from the session. SrtpContext takes those keys into libsrtp and protects
 * or unprotects RTP and RTCP in place, one direction per context.
 */
#include "mediaserver/webrtc/dtls.h"

#include "mediaserver/core/log.h"

#include <fmt/format.h>
#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <srtp2/srtp.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace fz::mediaserver::webrtc {
namespace {

std::string opensslError() {
  // Takes the oldest queued OpenSSL error and discards the rest, so a later call does not report a
  // stale one.
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (!code) return "unknown error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

std::string certificateFingerprint(X509* certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!X509_digest(certificate, EVP_sha256(), digest, &length)) return "";
  // Produces the a=fingerprint form: a 32-byte SHA-256 digest gives "sha-256 " followed by 32
  // uppercase hex pairs joined by colons.
  std::string out = "sha-256 ";
  for (unsigned int i = 0; i < length; ++i) {
    if (i) out += ':';
    out += fmt::format("{:02X}", digest[i]);
  }
  return out;
}

std::string normalizeFingerprint(std::string text) {
  // Brings an offered fingerprint to certificateFingerprint's form: hex uppercase, the algorithm
  // name before the first space lowercase, and trailing whitespace such as a line end removed, so
  // "SHA-256 ab:cd\r" becomes "sha-256 AB:CD". Text with no space stays all uppercase.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  size_t space = text.find(' ');
  if (space != std::string::npos) {
    std::string algorithm = text.substr(0, space);
    for (char& c : algorithm) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    text = algorithm + text.substr(space);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

int acceptAnyCertificate(int, X509_STORE_CTX*) {
  return 1;  // checked against the SDP fingerprint after the handshake
}

void initSrtpOnce() {
  static std::once_flag once;
  // srtp_init runs once per process, however many identities or contexts call this.
  std::call_once(once, [] { srtp_init(); });
}

}  // namespace

const char* srtpProfiles() {
  return "SRTP_AEAD_AES_128_GCM:SRTP_AEAD_AES_256_GCM:SRTP_AES128_CM_SHA1_80";
}

DtlsIdentity::~DtlsIdentity() {
  if (context_) SSL_CTX_free(context_);
}

std::unique_ptr<DtlsIdentity> DtlsIdentity::create(std::string& error) {
  initSrtpOnce();
  std::unique_ptr<DtlsIdentity> identity(new DtlsIdentity);
  EVP_PKEY* key = EVP_EC_gen("prime256v1");
  if (!key) {
    error = "DTLS key: " + opensslError();
    return nullptr;
  }
  X509* certificate = X509_new();
  // Version value 2 marks an X.509 v3 certificate.
  X509_set_version(certificate, 2);
  uint64_t serial = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
  // Shifting right clears the top bit, so the random 64-bit serial stays positive.
  ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate), serial >> 1);
  // The certificate is valid from one day before now until 30 days after.
  X509_gmtime_adj(X509_getm_notBefore(certificate), -86400);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 30L * 86400);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("fizzmoot-media"), -1, -1, 0);
  X509_set_issuer_name(certificate, name);
  if (!X509_sign(certificate, key, EVP_sha256())) {
    error = "DTLS certificate: " + opensslError();
    X509_free(certificate);
    EVP_PKEY_free(key);
    return nullptr;
  }
  SSL_CTX* context = SSL_CTX_new(DTLS_server_method());
  // SSL_CTX_set_tlsext_use_srtp returns 0 on success, unlike the other calls here. The cipher list
  // holds only ECDSA suites, matching the EC key.
  bool ok = context && SSL_CTX_use_certificate(context, certificate) == 1 &&
            SSL_CTX_use_PrivateKey(context, key) == 1 &&
            SSL_CTX_set_tlsext_use_srtp(context, srtpProfiles()) == 0 &&
            SSL_CTX_set_min_proto_version(context, DTLS1_2_VERSION) == 1 &&
            SSL_CTX_set_cipher_list(context, "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-ECDSA-AES128-SHA") == 1;
  // The fingerprint is taken before the certificate is freed; the context holds its own references
  // to certificate and key, so freeing them here leaves it intact.
  identity->fingerprint_ = certificateFingerprint(certificate);
  X509_free(certificate);
  EVP_PKEY_free(key);
  if (!ok) {
    error = "DTLS context: " + opensslError();
    if (context) SSL_CTX_free(context);
    return nullptr;
  }
  // A client certificate is required, but any chain is accepted here; afterHandshake compares it
  // with the offer's fingerprint instead.
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                     acceptAnyCertificate);
  SSL_CTX_set_read_ahead(context, 1);
  // NO_QUERY_MTU leaves the MTU at the value DtlsTransport sets; NO_TICKET turns off session
  // tickets.
  SSL_CTX_set_options(context, SSL_OP_NO_QUERY_MTU | SSL_OP_NO_TICKET);
  identity->context_ = context;
  return identity;
}

DtlsTransport::DtlsTransport(const DtlsIdentity& identity, std::string expectedFingerprint)
    : expected_(normalizeFingerprint(std::move(expectedFingerprint))) {
  ssl_ = SSL_new(identity.context());
  if (!ssl_) {
    failed_ = true;
    error_ = opensslError();
    return;
  }
  // The read BIO takes datagrams given to receive() and the write BIO collects output for drain();
  // the SSL object owns and frees both.
  SSL_set_bio(ssl_, BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
  // Both record and link MTU are fixed at kMtu (1200) so flights are cut to that size.
  SSL_set_mtu(ssl_, kMtu);
  DTLS_set_link_mtu(ssl_, kMtu);
  // Accept state makes this side the DTLS server, matching a=setup:passive.
  SSL_set_accept_state(ssl_);
}

DtlsTransport::~DtlsTransport() {
  if (ssl_) SSL_free(ssl_);
}

std::vector<Bytes> DtlsTransport::drain() {
  std::vector<Bytes> out;
  BIO* wbio = SSL_get_wbio(ssl_);
  // Memory BIOs keep datagram boundaries only for BIO_s_dgram_mem; with BIO_s_mem each
  // flight comes out whole, and DTLS records may be packed in one datagram up to the MTU.
  while (BIO_ctrl_pending(wbio) > 0) {
    Bytes datagram(BIO_ctrl_pending(wbio));
    int n = BIO_read(wbio, datagram.data(), static_cast<int>(datagram.size()));
    if (n <= 0) break;
    datagram.resize(static_cast<size_t>(n));
    // Split into datagrams of whole records no larger than the MTU.
    size_t at = 0;
    Bytes current;
    // Each DTLS record has a 13-byte header whose last two bytes give the body length, so bytes
    // 0x01 0x2C there make a 313-byte record.
    while (at + 13 <= datagram.size()) {
      size_t length = 13 + ((size_t(datagram[at + 11]) << 8) | datagram[at + 12]);
      if (at + length > datagram.size()) break;
      // Records are packed greedily: with kMtu 1200, records of 700 and 600 bytes leave as two
      // datagrams, two of 500 as one. A single record over kMtu still leaves alone, since current
      // is empty then.
      if (!current.empty() && current.size() + length > kMtu) {
        out.push_back(std::move(current));
        current.clear();
      }
      current.insert(current.end(), datagram.begin() + at, datagram.begin() + at + length);
      at += length;
    }
    if (!current.empty()) out.push_back(std::move(current));
  }
  return out;
}

std::vector<Bytes> DtlsTransport::receive(std::span<const uint8_t> datagram) {
  if (!ssl_ || failed_) return {};
  // The datagram goes into the read BIO first; whatever the step writes is collected by drain() at
  // the end, in both branches.
  BIO_write(SSL_get_rbio(ssl_), datagram.data(), static_cast<int>(datagram.size()));
  if (!connected_) {
    int result = SSL_do_handshake(ssl_);
    if (result == 1) {
      afterHandshake();
    } else {
      int code = SSL_get_error(ssl_, result);
      // WANT_READ or WANT_WRITE only means the handshake waits for the next flight; any other code
      // fails the transport, and failed_ makes later receive and onTimer calls return nothing.
      if (code != SSL_ERROR_WANT_READ && code != SSL_ERROR_WANT_WRITE) {
        failed_ = true;
        error_ = "handshake: " + opensslError();
      }
    }
  } else {
    // Alerts (close_notify) and anything else after the handshake.
    uint8_t buffer[2048];
    int n = SSL_read(ssl_, buffer, sizeof buffer);
    if (n <= 0 && SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN) {
      failed_ = true;
      error_ = "closed by the peer";
    }
    // Clears errors SSL_read may have queued so a later opensslError does not report them.
    ERR_clear_error();
  }
  return drain();
}

std::vector<Bytes> DtlsTransport::onTimer() {
  if (!ssl_ || failed_ || connected_) return {};
  // Only acts during the handshake: a due timer makes OpenSSL write the last flight again into the
  // write BIO, which drain() returns. A negative result fails the transport.
  if (DTLSv1_handle_timeout(ssl_) < 0) {
    failed_ = true;
    error_ = "handshake timed out";
  }
  return drain();
}

void DtlsTransport::afterHandshake() {
  // The get1 call adds a reference, released once the fingerprint is taken. A missing certificate
  // or any difference from the normalized offer fails the transport.
  X509* peer = SSL_get1_peer_certificate(ssl_);
  std::string actual = peer ? certificateFingerprint(peer) : "";
  if (peer) X509_free(peer);
  if (actual.empty() || actual != expected_) {
    failed_ = true;
    error_ = "the peer's certificate does not match the offer's fingerprint";
    return;
  }
  SRTP_PROTECTION_PROFILE* profile = SSL_get_selected_srtp_profile(ssl_);
  if (!profile) {
    failed_ = true;
    error_ = "no SRTP profile was agreed";
    return;
  }
  // Per profile: AES-CM-128 uses a 16-byte key and 14-byte salt, AES-GCM-128 16 and 12,
  // AES-GCM-256 32 and 12, so the exported block is 60, 56 or 88 bytes.
  size_t keyLength = 16, saltLength = 14;
  if (profile->id == SRTP_AEAD_AES_128_GCM) saltLength = 12;
  else if (profile->id == SRTP_AEAD_AES_256_GCM) keyLength = 32, saltLength = 12;
  Bytes material(2 * (keyLength + saltLength));
  static const char kLabel[] = "EXTRACTOR-dtls_srtp";
  // Exported with no context value; both ends derive the same block from the session.
  if (SSL_export_keying_material(ssl_, material.data(), material.size(), kLabel,
                                 sizeof kLabel - 1, nullptr, 0, 0) != 1) {
    failed_ = true;
    error_ = "keying material: " + opensslError();
    return;
  }
  // client key, server key, client salt, server salt
  SrtpKeys keys;
  keys.profile = static_cast<int>(profile->id);
  const uint8_t* clientKey = material.data();
  const uint8_t* serverKey = clientKey + keyLength;
  const uint8_t* clientSalt = serverKey + keyLength;
  const uint8_t* serverSalt = clientSalt + saltLength;
  // As DTLS server we send with the server key and salt and receive with the client's; each is key
  // followed by salt, the form SrtpContext::init takes.
  keys.localKey.assign(serverKey, serverKey + keyLength);
  keys.localKey.insert(keys.localKey.end(), serverSalt, serverSalt + saltLength);
  keys.remoteKey.assign(clientKey, clientKey + keyLength);
  keys.remoteKey.insert(keys.remoteKey.end(), clientSalt, clientSalt + saltLength);
  keys_ = std::move(keys);
  // keys_ is set before connected_, so a connected transport always has keys.
  connected_ = true;
}

SrtpContext::~SrtpContext() {
  if (session_) srtp_dealloc(session_);
}

bool SrtpContext::init(int profile, std::span<const uint8_t> key, bool outbound) {
  initSrtpOnce();
  srtp_policy_t policy{};
  // The profile is OpenSSL's id as stored in SrtpKeys; any other id returns false and leaves no
  // session.
  switch (profile) {
    case SRTP_AES128_CM_SHA1_80:
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
      break;
    case SRTP_AEAD_AES_128_GCM:
      srtp_crypto_policy_set_aes_gcm_128_16_auth(&policy.rtp);
      srtp_crypto_policy_set_aes_gcm_128_16_auth(&policy.rtcp);
      break;
    case SRTP_AEAD_AES_256_GCM:
      srtp_crypto_policy_set_aes_gcm_256_16_auth(&policy.rtp);
      srtp_crypto_policy_set_aes_gcm_256_16_auth(&policy.rtcp);
      break;
    default:
      return false;
  }
  // libsrtp is pointed at a local copy of the key, which lives until srtp_create returns.
  Bytes keyCopy(key.begin(), key.end());
  // The any-SSRC types let one session cover every SSRC in its direction.
  policy.ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
  policy.key = keyCopy.data();
  // Replay window of 1024 packets when unprotecting.
  policy.window_size = 1024;
  policy.allow_repeat_tx = 1;  // NACK retransmissions reuse sequence numbers
  policy.next = nullptr;
  return srtp_create(&session_, &policy) == srtp_err_status_ok;
}

namespace {
template <typename F>
bool apply(Bytes& packet, size_t room, F f) {
  // Grows the buffer by room so libsrtp can append its trailer, passes the length in and out, then
  // trims to the new length on success or restores the original size on failure. A 1000-byte RTP
  // packet under AES-CM-128 with an 80-bit tag comes back as 1010 bytes.
  size_t original = packet.size();
  packet.resize(original + room);
  int length = static_cast<int>(original);
  bool ok = f(packet.data(), &length) == srtp_err_status_ok;
  packet.resize(ok ? static_cast<size_t>(length) : original);
  return ok;
}
}  // namespace

bool SrtpContext::protectRtp(Bytes& packet) {
  if (!session_) return false;
  return apply(packet, SRTP_MAX_TRAILER_LEN,
               [&](void* data, int* length) { return srtp_protect(session_, data, length); });
}

bool SrtpContext::protectRtcp(Bytes& packet) {
  if (!session_) return false;
  // RTCP gets 4 more bytes than the trailer for the SRTCP index word.
  return apply(packet, SRTP_MAX_TRAILER_LEN + 4,
               [&](void* data, int* length) { return srtp_protect_rtcp(session_, data, length); });
}

bool SrtpContext::unprotectRtp(Bytes& packet) {
  // 12 bytes is the fixed RTP header; shorter input is refused before libsrtp sees it. With room
  // 0, apply only shrinks the packet by what was removed.
  if (!session_ || packet.size() < 12) return false;
  return apply(packet, 0,
               [&](void* data, int* length) { return srtp_unprotect(session_, data, length); });
}

bool SrtpContext::unprotectRtcp(Bytes& packet) {
  // 8 bytes covers the RTCP header and sender SSRC.
  if (!session_ || packet.size() < 8) return false;
  return apply(packet, 0, [&](void* data, int* length) {
    return srtp_unprotect_rtcp(session_, data, length);
  });
}

}  // namespace fz::mediaserver::webrtc

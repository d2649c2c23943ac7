// The WebRTC pieces on their own: STUN, the offer/answer, RTCP, DTLS-SRTP between two
// in-memory ends, and the shared UDP port's handling of bad input.
#include "mediaserver/rtp/rtp_packet.h"
#include "mediaserver/webrtc/dtls.h"
#include "mediaserver/webrtc/rtcp.h"
#include "mediaserver/webrtc/stun.h"
#include "mediaserver/webrtc/webrtc_sdp.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "support/chrome_offer.h"

namespace fz::mediaserver::webrtc {

using test::kChromeOffer;
namespace {

namespace ip = boost::asio::ip;

TEST(StunTest, BindingRequestRoundTripWithIntegrityAndFingerprint) {
  auto transaction = stun::randomTransaction();
  stun::Builder request(stun::kBindingRequest, transaction);
  request.addString(stun::kAttrUsername, "local:remote");
  // USE-CANDIDATE carries no value, so parse reports it in useCandidate only by its presence.
  request.addAttribute(stun::kAttrUseCandidate, {});
  // finish signs the message with the password and appends the fingerprint, so parse must report a
  // matching fingerprint and checkIntegrity must accept only that same password.
  Bytes bytes = request.finish("secretpassword");
  auto parsed = stun::parse(bytes);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->type, stun::kBindingRequest);
  EXPECT_EQ(parsed->username, "local:remote");
  EXPECT_TRUE(parsed->useCandidate);
  EXPECT_TRUE(parsed->fingerprintOk);
  EXPECT_TRUE(stun::checkIntegrity(bytes, *parsed, "secretpassword"));
  EXPECT_FALSE(stun::checkIntegrity(bytes, *parsed, "wrongpassword"));

  // A flipped bit breaks the fingerprint; a cut message does not parse.
  Bytes broken = bytes;
  // Byte 25 lies past the 20-byte STUN header, inside the first attribute. The structure still
  // parses, but the CRC no longer matches.
  broken[25] ^= 1;
  auto flipped = stun::parse(broken);
  ASSERT_TRUE(flipped);
  EXPECT_FALSE(flipped->fingerprintOk);
  // Every prefix shorter than the whole message, down to zero bytes, must be refused.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    EXPECT_FALSE(stun::parse(std::span(bytes).first(cut))) << cut;
  }
}

TEST(StunTest, XorMappedAddressBothFamilies) {
  // For IPv4 the address is XORed with the magic cookie alone, and for IPv6 with the cookie plus
  // the transaction ID, so both code paths are covered.
  for (const char* address : {"192.0.2.7", "2001:db8::42"}) {
    ip::udp::endpoint endpoint(ip::make_address(address), 40000);
    stun::Builder reply(stun::kBindingSuccess, stun::randomTransaction());
    reply.addXorMappedAddress(endpoint);
    Bytes bytes = reply.finish("pw");
    auto parsed = stun::parse(bytes);
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(parsed->mappedAddress);
    EXPECT_EQ(*parsed->mappedAddress, endpoint);
  }
}

TEST(StunTest, KnownCrc32) {
  const char text[] = "123456789";
  // 0xCBF43926 is the standard CRC-32 check value for these nine ASCII digits, so this pins down
  // both the polynomial and the final XOR.
  EXPECT_EQ(stun::crc32(std::span(reinterpret_cast<const uint8_t*>(text), 9)), 0xCBF43926u);
}

TEST(WebRtcSdpTest, ParsesChromeOfferAndPicksMainProfile) {
  Offer offer;
  // An empty string means the offer parsed. This offer has its video section at index 0 and its
  // audio section at index 1.
  ASSERT_EQ(parseOffer(kChromeOffer, offer), "");
  ASSERT_EQ(offer.media.size(), 2u);
  EXPECT_EQ(offer.iceUfrag, "ASWx");
  EXPECT_EQ(offer.media[0].mid, "0");
  EXPECT_TRUE(offer.media[0].rtcpMux);
  // The arguments are the media index and a profile_idc. 0x4d asks for Main, and this offer's Main
  // entry is payload type 116.
  auto video = chooseH264(offer, 0, 0x4d);
  ASSERT_TRUE(video);
  EXPECT_EQ(video->payloadType, 116);
  EXPECT_NE(video->fmtp.find("profile-level-id=4d001f"), std::string::npos);
  // Without a Main entry: the Constrained Baseline one, answered as 42e01f.
  auto baseline = chooseH264(offer, 0, 0x64);
  ASSERT_TRUE(baseline);
  EXPECT_EQ(baseline->payloadType, 108);
  auto audio = chooseOpus(offer, 1);
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->payloadType, 111);

  AnswerParams params;
  params.iceUfrag = "ufragufragufrag1";
  params.icePwd = "passwordpasswordpasswordpassword";
  params.fingerprint = "sha-256 AA:BB";
  params.candidates = {"1 1 udp 2130706431 127.0.0.1 8189 typ host"};
  params.cname = "c";
  params.videoSsrc = 1;
  params.audioSsrc = 2;
  params.video = video;
  params.audio = audio;
  // buildAnswer writes each chosen codec's payload type into its m-line. The needles check
  // ICE-lite, passive DTLS setup, bundling, the send-only direction and Opus stereo, and that the
  // candidate, fingerprint and SSRC pass through word for word.
  std::string answer = buildAnswer(offer, params);
  for (const char* needle :
       {"a=ice-lite", "a=group:BUNDLE 0 1", "a=setup:passive", "a=rtcp-mux", "a=sendonly",
        "m=video 9 UDP/TLS/RTP/SAVPF 116", "profile-level-id=4d001f",
        "m=audio 9 UDP/TLS/RTP/SAVPF 111", "a=rtpmap:111 opus/48000/2", "stereo=1",
        "a=candidate:1 1 udp 2130706431 127.0.0.1 8189 typ host", "a=fingerprint:sha-256 AA:BB",
        "a=ssrc:1 cname:c"}) {
    EXPECT_NE(answer.find(needle), std::string::npos) << needle;
  }
}

TEST(WebRtcSdpTest, RefusesBadOffers) {
  Offer offer;
  // Empty input, input one byte over 64 KiB, and 64 KiB of bytes that are not SDP must each give a
  // non-empty error.
  EXPECT_NE(parseOffer("", offer), "");
  EXPECT_NE(parseOffer(std::string(64 * 1024 + 1, 'x'), offer), "");
  std::string garbage;
  // i * 7919 modulo 251 gives a fixed, repeatable spread of byte values from 0 to 250, control
  // characters included.
  for (int i = 0; i < 64 * 1024; ++i)
    garbage += static_cast<char>((i * 7919) % 251);
  EXPECT_NE(parseOffer(garbage, offer), "");
  EXPECT_NE(parseOffer("v=0\r\ns=-\r\n", offer), "");  // no media
  // Credentials missing.
  EXPECT_NE(
      parseOffer("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=rtpmap:111 opus/48000/2\r\n", offer),
      "");
  // Only unknown codecs: parses, but nothing to choose.
  std::string unknown = kChromeOffer;
  // Every occurrence is rewritten. The search starts again from the beginning each time, and the
  // loop still ends because neither replacement contains its own search text.
  for (auto [from, to] :
       {std::pair{"H264/90000", "H265/90000"}, std::pair{"opus/48000", "PCMU/48000"}}) {
    for (size_t at; (at = unknown.find(from)) != std::string::npos;)
      unknown.replace(at, strlen(from), to);
  }
  // Unknown codecs are no error for parseOffer. Only the choosers come back empty.
  ASSERT_EQ(parseOffer(unknown, offer), "");
  EXPECT_FALSE(chooseH264(offer, 0, 0x4d));
  EXPECT_FALSE(chooseOpus(offer, 1));
  // packetization-mode 0 only: refused.
  std::string mode0 = kChromeOffer;
  for (size_t at; (at = mode0.find("packetization-mode=1")) != std::string::npos;)
    mode0[at + 19] = '0';
  ASSERT_EQ(parseOffer(mode0, offer), "");
  EXPECT_FALSE(chooseH264(offer, 0, 0x4d));
}

TEST(WebRtcSdpTest, SdpFragment) {
  // An SDP fragment with ICE credentials, one m-line with its mid and one candidate, each line
  // ending in CRLF.
  auto frag = parseSdpFrag(
      "a=ice-ufrag:ASWx\r\na=ice-pwd:x\r\nm=audio 9 RTP/AVP 0\r\na=mid:0\r\n"
      "a=candidate:1 1 udp 1 10.0.0.1 5000 typ host\r\n");
  ASSERT_TRUE(frag);
  EXPECT_EQ(frag->iceUfrag, "ASWx");
  ASSERT_EQ(frag->candidates.size(), 1u);
}

TEST(RtcpTest, ReadsNackPliFirAndStopsAtBrokenPackets) {
  // A compound packet: the receiver report first, then the NACK, PLI and FIR below, appended back
  // to back.
  Bytes compound = makeReceiverReport(7);
  // NACK for 100 and, by the bitmask, 101 and 103.
  Bytes nack{0x81, 205, 0, 3, 0, 0, 0, 7, 0, 0, 0, 9, 0, 100, 0, 0b101};
  Bytes pli{0x81, 206, 0, 2, 0, 0, 0, 7, 0, 0, 0, 9};
  Bytes fir{0x84, 206, 0, 4, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 9, 1, 0, 0, 0};
  for (auto* part : {&nack, &pli, &fir})
    compound.insert(compound.end(), part->begin(), part->end());
  // parseRtcp counts every packet by kind, and it expands the NACK's bitmask into separate
  // sequence numbers.
  auto feedback = parseRtcp(compound);
  EXPECT_FALSE(feedback.malformed);
  EXPECT_EQ(feedback.reports, 1);
  EXPECT_EQ(feedback.pli, 1);
  EXPECT_EQ(feedback.fir, 1);
  EXPECT_EQ(feedback.nacked, (std::vector<uint16_t>{100, 101, 103}));
  EXPECT_EQ(feedback.nackSsrc[0], 9u);
  // Truncated: what came before stays, the rest is dropped.
  Bytes truncated(compound.begin(), compound.begin() + 8 + 10);
  auto partial = parseRtcp(truncated);
  EXPECT_TRUE(partial.malformed);
  EXPECT_EQ(partial.reports, 1);
  EXPECT_TRUE(partial.nacked.empty());
}

// A DTLS client (as a browser would be) against our passive end, in memory.
struct Client {
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
  std::string fingerprint;
  Client() {
    context = SSL_CTX_new(DTLS_client_method());
    // A fresh P-256 key and a self-signed certificate valid for 86400 seconds, one day. Version 2
    // in the API means X.509 v3.
    EVP_PKEY* key = EVP_EC_gen("prime256v1");
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    X509_sign(cert, key, EVP_sha256());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    X509_digest(cert, EVP_sha256(), digest, &length);
    fingerprint = "sha-256 ";
    // Uppercase hex bytes joined by colons, with no colon before the first byte, after the
    // 'sha-256 ' prefix.
    for (unsigned i = 0; i < length; ++i)
      fingerprint += fmt::format("{}{:02X}", i ? ":" : "", digest[i]);
    SSL_CTX_use_certificate(context, cert);
    SSL_CTX_use_PrivateKey(context, key);
    // Offers only the SRTP_AES128_CM_SHA1_80 profile, which the handshake test then expects the
    // server to choose.
    SSL_CTX_set_tlsext_use_srtp(context, "SRTP_AES128_CM_SHA1_80");
    // The callback accepts the server's self-signed certificate. Only the server's check of this
    // client's fingerprint is under test.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 1; });
    X509_free(cert);
    EVP_PKEY_free(key);
    ssl = SSL_new(context);
    // step writes incoming data into the read BIO, and the write BIO collects what the handshake
    // produces, so no socket is needed.
    SSL_set_bio(ssl, BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
    SSL_set_connect_state(ssl);
  }
  ~Client() {
    SSL_free(ssl);
    SSL_CTX_free(context);
  }
  // Feeds in the server's datagrams, moves the handshake on as far as it can go, and returns
  // everything the client has to send. The result of SSL_do_handshake is not checked because,
  // short of input, it just waits for more.
  std::vector<Bytes> step(const std::vector<Bytes>& incoming) {
    for (const auto& datagram : incoming)
      BIO_write(SSL_get_rbio(ssl), datagram.data(), int(datagram.size()));
    SSL_do_handshake(ssl);
    std::vector<Bytes> out;
    BIO* wbio = SSL_get_wbio(ssl);
    while (BIO_ctrl_pending(wbio) > 0) {
      // Each read takes all pending bytes at once, so one returned entry may hold several DTLS
      // records.
      Bytes data(BIO_ctrl_pending(wbio));
      data.resize(size_t(BIO_read(wbio, data.data(), int(data.size()))));
      out.push_back(std::move(data));
    }
    return out;
  }
};

TEST(DtlsTest, HandshakeGivesMatchingSrtpKeys) {
  std::string error;
  auto identity = DtlsIdentity::create(error);
  ASSERT_TRUE(identity) << error;
  EXPECT_TRUE(identity->fingerprint().starts_with("sha-256 "));
  Client client;
  DtlsTransport server(*identity, client.fingerprint);
  // A first step with no input produces the ClientHello flight.
  std::vector<Bytes> toServer = client.step({});
  // Ten rounds is plenty for a full handshake. The loop stops early once the server connects or
  // fails.
  for (int round = 0; round < 10 && !server.connected() && !server.failed(); ++round) {
    std::vector<Bytes> toClient;
    for (const auto& datagram : toServer) {
      for (auto& reply : server.receive(datagram)) {
        EXPECT_LE(reply.size(), DtlsTransport::kMtu);
        toClient.push_back(std::move(reply));
      }
    }
    toServer = client.step(toClient);
  }
  ASSERT_TRUE(server.connected()) << server.error();
  ASSERT_TRUE(server.keys());
  EXPECT_EQ(server.keys()->profile, SRTP_AES128_CM_SHA1_80);

  // What we protect with our key, the client's side (our remote key mirrored) can read.
  SrtpContext ours, theirs;
  // ours, built with true, protects outbound packets. theirs, built with false from the same key,
  // plays the client's receiving side.
  ASSERT_TRUE(ours.init(server.keys()->profile, server.keys()->localKey, true));
  ASSERT_TRUE(theirs.init(server.keys()->profile, server.keys()->localKey, false));
  Bytes packet;
  appendRtpHeader(packet, true, 96, 1, 1000, 42);
  packet.insert(packet.end(), {1, 2, 3, 4, 5});
  Bytes plain = packet;
  ASSERT_TRUE(ours.protectRtp(packet));
  EXPECT_NE(packet, plain);
  // A copy of the protected packet, kept for the replay check.
  Bytes copy = packet;
  ASSERT_TRUE(theirs.unprotectRtp(packet));
  EXPECT_EQ(packet, plain);
  // Replayed and truncated packets are refused.
  Bytes replay = copy;
  // This sequence number was already accepted, so the replay window refuses it.
  EXPECT_FALSE(theirs.unprotectRtp(replay));
  Bytes cut(copy.begin(), copy.end() - 3);
  // Dropping three bytes cuts into the 10-byte authentication tag of this 80-bit profile, so
  // authentication fails.
  EXPECT_FALSE(theirs.unprotectRtp(cut));
}

TEST(DtlsTest, WrongFingerprintFails) {
  std::string error;
  auto identity = DtlsIdentity::create(error);
  ASSERT_TRUE(identity);
  Client client;
  // 'sha-256 00:11' can never equal the client's 32-byte digest, so the server must end up in
  // failed().
  DtlsTransport server(*identity, "sha-256 00:11");
  std::vector<Bytes> toServer = client.step({});
  for (int round = 0; round < 10 && !server.connected() && !server.failed(); ++round) {
    std::vector<Bytes> toClient;
    for (const auto& datagram : toServer)
      for (auto& reply : server.receive(datagram))
        toClient.push_back(std::move(reply));
    toServer = client.step(toClient);
  }
  EXPECT_FALSE(server.connected());
  EXPECT_TRUE(server.failed());
  // Garbage records do not crash it.
  DtlsTransport other(*identity, client.fingerprint);
  // 300 bytes of 0x16, the TLS handshake content type, and then a two-byte fragment. Neither may
  // crash the transport or connect it.
  Bytes junk(300, 0x16);
  other.receive(junk);
  other.receive(Bytes{0x17, 0xfe});
  EXPECT_FALSE(other.connected());
}

}  // namespace
}  // namespace fz::mediaserver::webrtc

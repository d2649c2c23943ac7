// A WHEP offer as Chromium sends it, for tests that ask a media server for the stream.
#pragma once

namespace fz::test {

// A trimmed Chromium 156 WHEP offer (video and audio, receive only).
inline const char* kChromeOffer =
    "v=0\r\no=- 2262813691653035199 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
    "a=group:BUNDLE 0 1\r\na=extmap-allow-mixed\r\na=msid-semantic: WMS\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96 97 102 103 108 109 116 117\r\n"
    "c=IN IP4 0.0.0.0\r\na=rtcp:9 IN IP4 0.0.0.0\r\na=ice-ufrag:ASWx\r\n"
    "a=ice-pwd:1xRGi1XEq2aAYTUO9g4ySUfG\r\na=ice-options:trickle\r\n"
    "a=fingerprint:sha-256 "
    "20:0E:40:18:CA:31:9B:9C:87:FF:9F:CC:1D:BB:6F:96:84:85:F2:60:46:A2:90:67:A3:28:04:D5:C3:01:BA:"
    "09\r\n"
    "a=setup:actpass\r\na=mid:0\r\na=recvonly\r\na=rtcp-mux\r\na=rtcp-rsize\r\n"
    "a=rtpmap:96 VP8/90000\r\na=rtcp-fb:96 nack\r\na=rtpmap:97 rtx/90000\r\na=fmtp:97 apt=96\r\n"
    "a=rtpmap:102 H264/90000\r\na=rtcp-fb:102 nack\r\na=rtcp-fb:102 nack pli\r\n"
    "a=fmtp:102 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42001f\r\n"
    "a=rtpmap:103 rtx/90000\r\na=fmtp:103 apt=102\r\n"
    "a=rtpmap:108 H264/90000\r\na=rtcp-fb:108 nack\r\n"
    "a=fmtp:108 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f\r\n"
    "a=rtpmap:109 rtx/90000\r\na=fmtp:109 apt=108\r\n"
    "a=rtpmap:116 H264/90000\r\na=rtcp-fb:116 nack\r\n"
    "a=fmtp:116 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=4d001f\r\n"
    "a=rtpmap:117 rtx/90000\r\na=fmtp:117 apt=116\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111 63 9\r\nc=IN IP4 0.0.0.0\r\na=ice-ufrag:ASWx\r\n"
    "a=ice-pwd:1xRGi1XEq2aAYTUO9g4ySUfG\r\n"
    "a=fingerprint:sha-256 "
    "20:0E:40:18:CA:31:9B:9C:87:FF:9F:CC:1D:BB:6F:96:84:85:F2:60:46:A2:90:67:A3:28:04:D5:C3:01:BA:"
    "09\r\n"
    "a=setup:actpass\r\na=mid:1\r\na=recvonly\r\na=rtcp-mux\r\n"
    "a=rtpmap:111 opus/48000/2\r\na=rtcp-fb:111 transport-cc\r\na=fmtp:111 "
    "minptime=10;useinbandfec=1\r\n"
    "a=rtpmap:63 red/48000/2\r\na=fmtp:63 111/111\r\na=rtpmap:9 G722/8000\r\n";

}  // namespace fz::test

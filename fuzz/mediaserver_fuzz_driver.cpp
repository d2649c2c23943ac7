// Runs the fizzmoot-media fuzz entry point without libFuzzer (for compilers that lack it):
// random inputs and mutations of small seeds for each parser, for a bounded time.
// Usage: mediaserver_fuzz_driver [SECONDS]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

// Comes from the fuzz target this driver is linked with; the driver calls it for each input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size);

namespace {

// Points at string-literal bytes, which live for the whole program, so no copy is made until an
// input is built.
struct Seed {
  const char* bytes;
  size_t size;
};
// sizeof minus one drops only the literal's terminating zero, so embedded zero bytes stay part of
// the seed.
#define SEED(text)         \
  Seed {                   \
    text, sizeof(text) - 1 \
  }

// Each seed starts with the selector byte that picks its parser, so the mutations begin from input
// that reaches that parser.
const Seed kSeeds[] = {
    SEED("\x00OPTIONS rtsp://127.0.0.1:8554/live RTSP/1.0\r\nCSeq: 1\r\n\r\n"),
    SEED("\x00SETUP rtsp://x/live/trackID=0 RTSP/1.0\r\nCSeq: 3\r\nTransport: "
         "RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n"),
    SEED(
        "\x01v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 "
        "packetization-mode=1; "
        "sprop-parameter-sets=Z00AH6tAoAt2AiAAAAMAIAAABgHjBlQ=,aO48gA==\r\na=control:streamid=0\r\n"
        "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 opus/48000/2\r\n"),
    SEED("\x02\x00\x10\x80\x60\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x7c\x85\xaa\xbb"
         "\x00\x10\x80\xe0\x00\x02\x00\x00\x00\x00\x00\x00\x00\x01\x7c\x45\xcc\xdd"),
    SEED("\x03\x00\x00\x00\x18"
         "ftypiso5\x00\x00\x02\x00iso5iso6\x00\x00\x00\x10moov\x00\x00\x00\x08trak"),
    SEED("\x04logLevel: info\npaths:\n  live:\n    alwaysAvailable: yes\n"),
    // A binding request with USERNAME, PRIORITY, USE-CANDIDATE, MESSAGE-INTEGRITY, FINGERPRINT.
    SEED("\x05\x00\x01\x00\x38\x21\x12\xa4\x42\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c"
         "\x00\x06\x00\x09" "abcd:efgh\x00\x00\x00\x00\x24\x00\x04\x6e\x7f\x1e\xff\x00\x25\x00\x00"
         "\x00\x08\x00\x14\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
         "\x10\x11\x12\x13\x80\x28\x00\x04\xde\xad\xbe\xef"),
    SEED("\x06v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0 1\r\n"
         "m=video 9 UDP/TLS/RTP/SAVPF 102 116\r\nc=IN IP4 0.0.0.0\r\na=ice-ufrag:ASWx\r\n"
         "a=ice-pwd:1xRGi1XEq2aAYTUO9g4ySUfG\r\na=fingerprint:sha-256 20:0E:40\r\na=setup:actpass\r\n"
         "a=mid:0\r\na=recvonly\r\na=rtcp-mux\r\na=rtpmap:102 H264/90000\r\na=rtcp-fb:102 nack\r\n"
         "a=fmtp:102 packetization-mode=1;profile-level-id=42e01f\r\na=rtpmap:116 H264/90000\r\n"
         "a=fmtp:116 packetization-mode=1;profile-level-id=4d001f\r\n"
         "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:1\r\na=recvonly\r\na=rtcp-mux\r\n"
         "a=rtpmap:111 opus/48000/2\r\na=candidate:1 1 udp 1 10.0.0.1 5000 typ host\r\n"),
    SEED("\x07\x80\xc9\x00\x01\x00\x00\x00\x07\x81\xcd\x00\x03\x00\x00\x00\x07\x00\x00\x00\x09"
         "\x00\x64\x00\x05\x81\xce\x00\x02\x00\x00\x00\x07\x00\x00\x00\x09"),
};

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric argument makes atof return 0, and then the loop below never runs and the count
  // printed is 0.
  double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  // The fixed seed makes every run try the same inputs in the same order, so a crash found once is
  // reached again.
  std::mt19937 random(12345);
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  uint64_t runs = 0;
  std::vector<uint8_t> input;
  // The clock is checked only once per 1000 inputs, so a run can overrun its time by up to one
  // batch.
  while (std::chrono::steady_clock::now() < end) {
    for (int batch = 0; batch < 1000; ++batch, ++runs) {
      const Seed& seed = kSeeds[random() % (sizeof kSeeds / sizeof *kSeeds)];
      input.assign(seed.bytes, seed.bytes + seed.size);
      int mutations = 1 + random() % 8;
      for (int m = 0; m < mutations; ++m) {
        // The input is never empty here: every seed has at least its selector byte, erasing needs
        // two or more bytes, and truncation keeps at least one byte.
        size_t at = random() % input.size();
        switch (random() % 4) {
          case 0:
            input[at] = static_cast<uint8_t>(random());
            break;
          case 1:
            input.insert(input.begin() + at, static_cast<uint8_t>(random()));
            break;
          case 2:
            if (input.size() > 1) input.erase(input.begin() + at);
            break;
          case 3:
            // Keeps bytes up to and including at: a 10-byte input with at 3 becomes 4 bytes.
            input.resize(at + 1);
            break;
        }
      }
      // The whole input, selector byte included, becomes up to 2047 random bytes. A length of 0 is
      // possible, and the entry point skips it.
      if (random() % 16 == 0) {  // now and then pure noise for a random parser
        input.resize(random() % 2048);
        for (auto& byte : input)
          byte = static_cast<uint8_t>(random());
      }
      // The result is ignored; a failure stops the process, so reaching the print below means
      // every input ran.
      LLVMFuzzerTestOneInput(input.data(), input.size());
    }
  }
  std::printf("%llu inputs without a crash\n", static_cast<unsigned long long>(runs));
  return 0;
}

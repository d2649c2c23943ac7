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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size);

namespace {

struct Seed {
  const char* bytes;
  size_t size;
};
#define SEED(text)         \
  Seed {                   \
    text, sizeof(text) - 1 \
  }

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
};

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  std::mt19937 random(12345);
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  uint64_t runs = 0;
  std::vector<uint8_t> input;
  while (std::chrono::steady_clock::now() < end) {
    for (int batch = 0; batch < 1000; ++batch, ++runs) {
      const Seed& seed = kSeeds[random() % (sizeof kSeeds / sizeof *kSeeds)];
      input.assign(seed.bytes, seed.bytes + seed.size);
      int mutations = 1 + random() % 8;
      for (int m = 0; m < mutations; ++m) {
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
            input.resize(at + 1);
            break;
        }
      }
      if (random() % 16 == 0) {  // now and then pure noise for a random parser
        input.resize(random() % 2048);
        for (auto& byte : input)
          byte = static_cast<uint8_t>(random());
      }
      LLVMFuzzerTestOneInput(input.data(), input.size());
    }
  }
  std::printf("%llu inputs without a crash\n", static_cast<unsigned long long>(runs));
  return 0;
}

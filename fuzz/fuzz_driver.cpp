// Runs a fuzz entry point without libFuzzer (for compilers that lack it): random inputs and
// mutations of the target's seeds, for a bounded time.
// Usage: <target> [SECONDS]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size);

// The inputs that mutations start from; each target gives its own.
const std::vector<std::string>& fuzzSeeds();

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  std::mt19937 random(12345);
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  uint64_t runs = 0;
  std::vector<uint8_t> input;
  while (std::chrono::steady_clock::now() < end) {
    for (int batch = 0; batch < 1000; ++batch, ++runs) {
      const std::string& seed = fuzzSeeds()[random() % fuzzSeeds().size()];
      input.assign(seed.begin(), seed.end());
      if (input.empty()) input.push_back(0);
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
      if (random() % 16 == 0) {  // now and then pure noise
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

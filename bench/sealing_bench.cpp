// The sealed party file's figures: the cipher's speed on file blocks beside OpenSSL's
// AES-256-XTS (what disk encryption usually uses), the passcode's key derivation, and saving
// activity state to a sealed party against a plain one; rewriting a 50 MB party sealed beside a
// plain rewrite, and unlocking through the App: one attempt to the open view, and the peak
// memory of twenty attempts at once.
#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "quiet_shell.h"

#include "store/party.h"
#include "store/seal/adiantum.h"
#include "store/seal/bytes.h"
#include "store/seal/sealing_key.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kBlock = 4096;
constexpr size_t kBlocks = 16384;  // 64 MiB each way

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// MB/s of enciphering and deciphering `kBlocks` file blocks, each under its offset.
template <typename Run>
double throughput(Run run) {
  std::vector<uint8_t> block(kBlock);
  RAND_bytes(block.data(), int(block.size()));
  std::vector<double> rates;
  for (int round = 0; round < 3; ++round) {
    auto t0 = Clock::now();
    for (size_t n = 0; n < kBlocks; ++n)
      run(block.data(), uint64_t(n * kBlock));
    rates.push_back(2.0 * kBlocks * kBlock / 1e6 / seconds(Clock::now() - t0));
  }
  return median(rates);
}

void cipherSpeed() {
  uint8_t key[64];
  RAND_bytes(key, sizeof key);
  fz::seal::Adiantum adiantum(std::span<const uint8_t, 32>(key, 32));
  double ours = throughput([&](uint8_t* block, uint64_t offset) {
    uint8_t tweak[8];
    fz::seal::putLe64(tweak, offset);
    adiantum.encrypt({block, kBlock}, tweak);
    adiantum.decrypt({block, kBlock}, tweak);
  });
  EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();
  double xts = throughput([&](uint8_t* block, uint64_t offset) {
    uint8_t iv[16] = {};
    fz::seal::putLe64(iv, offset / kBlock);
    int n = 0;
    EVP_EncryptInit_ex(enc, EVP_aes_256_xts(), nullptr, key, iv);
    EVP_EncryptUpdate(enc, block, &n, block, int(kBlock));
    EVP_DecryptInit_ex(dec, EVP_aes_256_xts(), nullptr, key, iv);
    EVP_DecryptUpdate(dec, block, &n, block, int(kBlock));
  });
  EVP_CIPHER_CTX_free(enc);
  EVP_CIPHER_CTX_free(dec);
  fmt::print("adiantum_MBps {:.0f} (goal >= 400), beside OpenSSL {} AES-256-XTS {:.0f} ({:.2f}x)\n",
             ours, OpenSSL_version(OPENSSL_VERSION_STRING), xts, ours / xts);
}

void keyDerivation() {
  std::vector<double> times;
  for (int i = 0; i < 3; ++i) {
    auto t0 = Clock::now();
    auto derived = fz::seal::sealingKey("correct horse battery staple");
    times.push_back(seconds(Clock::now() - t0) * 1000);
    if (!derived.key) fmt::print("kdf failed: {}\n", derived.error);
  }
  fmt::print("kdf_ms {:.0f} (goal <= 400; Argon2id, 3 passes, 64 MiB, 4 lanes)\n", median(times));
}

// Seconds to save 300 activity states of 16 KiB, each in its own transaction.
double saving(const std::string& passcode) {
  fz::test::TempDir dir;
  auto opened = fz::openParty(dir / "party.sqlite", passcode);
  if (!opened.party) {
    fmt::print("could not open a party: {}\n", opened.error);
    return 0;
  }
  std::string state(16 * 1024, 's');
  auto t0 = Clock::now();
  for (int i = 0; i < 300; ++i) {
    state[i % state.size()] = char('a' + i % 26);
    opened.party->Save("kind" + std::to_string(i % 8), state);
  }
  return seconds(Clock::now() - t0);
}

void savingSealed() {
  std::vector<double> ratios;
  double plain = 0, sealed = 0;
  for (int round = 0; round < 3; ++round) {
    plain = saving("");
    sealed = saving("correct horse battery staple");
    ratios.push_back(sealed / plain);
  }
  fmt::print(
      "save_sealed_vs_plain {:.2f} (goal <= 1.2; 300 saves of 16 KiB: sealed {:.0f} ms, plain "
      "{:.0f} ms in the last round)\n",
      median(ratios), sealed * 1000, plain * 1000);
}

// A plain party of about 50 MB: 400 pictures of 128 KiB.
std::shared_ptr<fz::Party> bigParty(const std::string& path) {
  auto opened = fz::openParty(path, "");
  if (!opened.party) return nullptr;
  std::string bytes(128 * 1024, '\0');
  for (int i = 0; i < 400; ++i) {
    RAND_bytes(reinterpret_cast<uint8_t*>(bytes.data()), int(bytes.size()));
    opened.party->putPicture(fmt::format("{:016x}", i), "image/png", bytes);
  }
  return opened.party;
}

// Milliseconds of one rewrite of a fresh 50 MB party: sealed under a passcode, or plain.
double rewriting(const std::string& passcode) {
  fz::test::TempDir dir;
  auto party = bigParty(dir / "party.sqlite");
  if (!party) return 0;
  auto t0 = Clock::now();
  std::string err = party->reseal(passcode);
  double ms = seconds(Clock::now() - t0) * 1000;
  if (!err.empty()) fmt::print("reseal failed: {}\n", err);
  return ms;
}

void resealing() {
  std::vector<double> sealed, plain;
  for (int round = 0; round < 3; ++round) {
    sealed.push_back(rewriting("correct horse battery staple"));
    plain.push_back(rewriting(""));
  }
  fmt::print(
      "reseal_50MB_ms {:.0f} (goal <= 1500; two key derivations included), beside a plain "
      "VACUUM INTO rewrite {:.0f}\n",
      median(sealed), median(plain));
}

// The process's resident memory now and at its peak, in MiB.
std::pair<double, double> residentMiB() {
  std::ifstream status("/proc/self/status");
  double now = 0, peak = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) now = std::stod(line.substr(6)) / 1024;
    if (line.rfind("VmHWM:", 0) == 0) peak = std::stod(line.substr(6)) / 1024;
  }
  return {now, peak};
}

void unlocking() {
  const std::string passcode = "correct horse battery staple";
  std::vector<double> times;
  double burstPeak = 0, burstBase = 0;
  for (int round = 0; round < 3; ++round) {
    fz::test::TempDir dir;
    std::string path = dir / "party.sqlite";
    {
      auto sealed = fz::openParty(path, passcode);
      if (!sealed.party) return;
      sealed.party->setSetting("config", R"({"welcomed": true})");
    }
    fz::bench::QuietShell shell;
    fz::App app("", fz::AppPaths{path, dir / "old", ""});
    app.startup(&shell);
    app.GetView();
    if (round < 2) {
      auto t0 = Clock::now();
      std::string answer = app.Unlock(passcode);
      bool open = !app.GetView().Locked;
      times.push_back(seconds(Clock::now() - t0) * 1000);
      if (!answer.empty() || !open) fmt::print("unlock failed: {}\n", answer);
      continue;
    }
    // Twenty attempts at once, wrong ones and the right one, from a reset peak.
    std::ofstream("/proc/self/clear_refs") << "5";
    burstBase = residentMiB().first;
    std::vector<std::thread> attempts;
    for (int i = 0; i < 20; ++i)
      attempts.emplace_back(
          [&, i] { app.Unlock(i == 19 ? passcode : "guess " + std::to_string(i)); });
    for (std::thread& t : attempts)
      t.join();
    burstPeak = residentMiB().second;
  }
  fmt::print("unlock_to_view_ms {:.0f} (goal <= 800; one key derivation included)\n",
             *std::min_element(times.begin(), times.end()));
  fmt::print(
      "unlock_burst_peak_MiB {:.0f} (goal <= 80; 20 attempts at once; the process held "
      "{:.0f} MiB before them)\n",
      burstPeak - burstBase, burstBase);
}

}  // namespace

int main() {
  cipherSpeed();
  keyDerivation();
  savingSealed();
  resealing();
  unlocking();
  return 0;
}

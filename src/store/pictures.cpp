/*
 * Keeps a session's pictures in memory under random 64-bit numbers, deduplicated by the SHA-256 of
 * their bytes, and mirrors each new one to an optional keeper. put checks the type and size
 * outside the lock. Under mu_ it then returns the existing id for identical bytes, enforces the
 * byte budget, draws an unused id and records it in both maps. get reads memory first and falls
 * back to the keeper. Ids travel as 16-digit hex text, converted by idText and idNumber.
 */
#include "store/pictures.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

#include "store/image_size.h"
#include "util/random.h"

namespace fz {
namespace {

// The order matters: Entry::type stores an index into this array, and get maps that index back to
// the media type.
constexpr std::array<std::string_view, 5> kTypes = {"image/png", "image/jpeg", "image/gif",
                                                    "image/webp", "image/svg+xml"};

std::optional<uint8_t> typeIndex(std::string_view mime) {
  auto found = std::find(kTypes.begin(), kTypes.end(), mime);
  if (found == kTypes.end()) return std::nullopt;
  return static_cast<uint8_t>(found - kTypes.begin());
}

std::string idText(uint64_t id) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(16, '0');
  // Fills from the right one nibble at a time, so 255 becomes fourteen zeros followed by "ff".
  for (int i = 15; i >= 0; --i, id >>= 4)
    text[size_t(i)] = kHex[id & 15];
  return text;
}

uint64_t idNumber(std::string_view id) {
  uint64_t n = 0;
  for (char c : id)
    n = (n << 4) | uint64_t(c <= '9' ? c - '0' : c - 'a' + 10);
  return n;
}

uint64_t randomId() {
  std::string bytes = randomBytes(8);
  uint64_t n = 0;
  std::memcpy(&n, bytes.data(), sizeof n);
  return n;
}

}  // namespace

bool isPictureId(std::string_view id) {
  return id.size() == 16 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool isPictureType(std::string_view mime) {
  return typeIndex(mime).has_value();
}

Pictures::Pictures(std::shared_ptr<PictureKeeper> keeper, int64_t budget)
    : keeper_(std::move(keeper)), budget_(budget) {}

Pictures::Put Pictures::put(const std::string& bytes, std::string_view mime) {
  std::optional<uint8_t> type = typeIndex(mime);
  if (!type || bytes.size() > kMaxPictureBytes) return {{}, kNotAPicture};
  ImageSize size = pictureSize(bytes);
  Digest digest;
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  auto picture = [&](uint64_t id) {
    return apps::Picture{std::string(kAssetPrefix) + idText(id), size.w, size.h, 0, ""};
  };

  std::lock_guard lock(mu_);
  // A duplicate costs no budget and keeps its first id and type, even when it is put again under
  // another type.
  if (auto same = byHash_.find(digest); same != byHash_.end()) return {picture(same->second), ""};
  if (total_ + int64_t(bytes.size()) > budget_) return {{}, kNoRoom};
  uint64_t id = randomId();
  while (mem_.contains(id))
    id = randomId();
  mem_.emplace(id, Entry{*type, bytes});
  byHash_.emplace(digest, id);
  total_ += int64_t(bytes.size());
  if (keeper_) keeper_->putPicture(idText(id), std::string(mime), bytes);  // errors ignored
  return {picture(id), ""};
}

std::optional<StoredPicture> Pictures::get(std::string_view id) {
  if (!isPictureId(id)) return std::nullopt;
  std::lock_guard lock(mu_);
  if (auto found = mem_.find(idNumber(id)); found != mem_.end())
    return StoredPicture{std::string(kTypes[found->second.type]), found->second.bytes};
  if (!keeper_) return std::nullopt;
  return keeper_->picture(std::string(id));
}

int64_t Pictures::total() const {
  std::lock_guard lock(mu_);
  return total_;
}

}  // namespace fz

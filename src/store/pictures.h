// The picture store of one guest session: only types browsers show safely, a short random id
// per distinct picture, identical bytes stored once, every picture of the session in memory
// within a byte budget, and each new one handed to the keeper (the party file, directly or
// through the parent process) so that kept activity state still shows it after a restart.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "apps/picture.h"

namespace fz {

// One picture one piece of the store hands another.
struct StoredPicture {
  std::string mime;
  std::string bytes;
};

// Where pictures outlive the session. Called with the store's lock held: must not call back
// into the store.
class PictureKeeper {
 public:
  virtual ~PictureKeeper() = default;
  // The kept picture, or nothing.
  virtual std::optional<StoredPicture> picture(const std::string& id) = 0;
  // An error text, empty on success; an id kept already keeps its first content.
  virtual std::string putPicture(const std::string& id, const std::string& mime,
                                 const std::string& bytes) = 0;
};

inline constexpr size_t kMaxPictureBytes = 10'485'760;
inline constexpr int64_t kSessionPictureBytes = 419'430'400;
inline constexpr std::string_view kAssetPrefix = "asset:";
inline constexpr const char* kNotAPicture = "not a picture the pages can have";
inline constexpr const char* kNoRoom = "no room for more pictures this session";

// 16 lower-case hexadecimal digits.
bool isPictureId(std::string_view id);
// One of the five types the store takes.
bool isPictureType(std::string_view mime);

class Pictures {
 public:
  struct Put {
    apps::Picture picture;  // `Ref`, `W` and `H` on success
    std::string error;      // empty on success
  };

  // `keeper` may be null: pictures then live for this session only.
  explicit Pictures(std::shared_ptr<PictureKeeper> keeper, int64_t budget = kSessionPictureBytes);

  Put put(const std::string& bytes, std::string_view mime);
  // From memory, else from the keeper (not cached); nothing for a malformed or unknown id.
  std::optional<StoredPicture> get(std::string_view id);
  // Bytes of all pictures held in memory.
  int64_t total() const;

 private:
  using Digest = std::array<uint8_t, 32>;
  struct Entry {
    uint8_t type;  // index into the accepted types
    std::string bytes;
  };

  const std::shared_ptr<PictureKeeper> keeper_;
  const int64_t budget_;
  mutable std::mutex mu_;  // guards the fields below; held across every keeper call
  std::map<uint64_t, Entry> mem_;
  std::map<Digest, uint64_t> byHash_;
  int64_t total_ = 0;
};

}  // namespace fz

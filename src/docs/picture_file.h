// The pictures a converted document names, taken from its work folder into the picture store.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "apps/picture.h"

namespace fz {

// Offers picture bytes of a sniffed type to the picture store: the stored picture, or nothing
// when the store refuses them.
using PictureOffer =
    std::function<std::optional<apps::Picture>(const std::string& bytes, std::string_view mime)>;

inline constexpr uint64_t kMaxPictureFileBytes = 10ull << 20;

// The picture at a Markdown image's target inside `folder`: one leading "./" dropped; an
// absolute target, a ".." step, a link anywhere on the way, a URL, a file over 10 MiB or bytes
// that sniff as no image (SVG never does) give nothing.
std::optional<apps::Picture> resolvePicture(const std::string& folder, std::string target,
                                            const PictureOffer& offer);

}  // namespace fz

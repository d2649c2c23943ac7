// The party icon for the countdown card, from the files carried inside the executable.
#include "media/cards.h"
#include "media/temp_file.h"
#include "util/embedded.h"

namespace fz {

std::string iconFile() {
  std::optional<std::string_view> icon = embeddedFile("host_web/icon.png");
  if (!icon || icon->empty()) return {};
  return writeTempFile(".png", *icon);
}

}  // namespace fz

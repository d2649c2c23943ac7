// Files carried inside the executable: the window page, the guest files, the
// browser assets, the party icon and the standby clip.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace fz {

// The content of an embedded file by its name ("frontend/index.html"), if carried.
std::optional<std::string_view> embeddedFile(std::string_view name);

// Every embedded name, in the order they were listed at build time.
std::vector<std::string_view> embeddedNames();

}  // namespace fz

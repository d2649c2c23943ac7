// The encoder's temporary files: "fizzmoot-" and random characters, in the system's
// temporary folder ($TMPDIR, else /tmp). Whoever runs the encoder removes them after it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fz {

// The system's temporary folder.
std::string tempFolder();

// Creates a new empty file named "fizzmoot-XXXXXX" + extension ("" or ".png", with its dot)
// and returns its path; empty when it can't be created.
std::string makeTempFile(std::string_view extension);

// A new temporary file holding the bytes; empty (and nothing left behind) on failure.
std::string writeTempFile(std::string_view extension, std::string_view bytes);

// Writes the text to a new "fizzmoot-*.txt" file and returns its path; empty on failure.
std::string textFile(std::string_view text);

// Removes the files, ignoring those that are already gone.
void removeTempFiles(const std::vector<std::string>& paths);

}  // namespace fz

// Unpacking dropped zip archives beside themselves.
#pragma once

#include <string>

namespace fz {

struct Unzipped {
  std::string folder;  // the folder made, even when unpacking stopped part way
  std::string error;
};

Unzipped unzip(const std::string& path);

// Whether an entry's name is kept: a local relative path without hidden or
// "__MACOSX" parts and without ".." steps.
bool keepInZip(const std::string& name);

}  // namespace fz

// The folder a database's Datasette sees: "data-<token>" in the host's temporary folder,
// holding the one database under its name with "?", "#" and "%" made "_". Removed with
// everything in it when the last bridge of the showing lets it go.
#pragma once

#include <memory>
#include <string>

namespace fz {

struct Document;

class DataFolder {
 public:
  // In the application's process the database is a link to the file (the box reads the file
  // itself); with a handed file (the site process) it is a copy of it. Null on failure, with
  // `error` set.
  static std::shared_ptr<DataFolder> make(const std::string& tmp, const Document& doc,
                                          std::string& error);
  ~DataFolder();
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;

  const std::string& path() const { return path_; }
  // The database inside the folder.
  const std::string& database() const { return database_; }
  // The file the database link leads to, for the box to read; empty for a copy.
  const std::string& linked() const { return linked_; }

 private:
  DataFolder() = default;
  std::string path_;
  std::string database_;
  std::string linked_;
};

// The name the database has in its folder: "?", "#" and "%" become "_".
std::string dataName(const std::string& path);

}  // namespace fz

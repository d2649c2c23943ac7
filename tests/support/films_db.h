// A small database of films for tests: a document of kind "db" at `folder`/"fi#l%m?s.db",
// whose name Datasette sees as "fi_l_m_s", with the table "films" holding Vertigo and Psycho.
#pragma once

#include <sqlite3.h>

#include <string>

#include "web/document.h"

namespace fz::test {

// The document, or one with an empty path when the database could not be written.
inline Document filmsDatabase(const std::string& folder, std::string token) {
  Document doc;
  doc.Token = std::move(token);
  doc.Path = folder + "/fi#l%m?s.db";
  doc.Title = "Films";
  doc.Kind = "db";
  sqlite3* db = nullptr;
  bool made = sqlite3_open(doc.Path.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db,
                           "CREATE TABLE films(title TEXT, year INT);"
                           "INSERT INTO films VALUES('Vertigo', 1958), ('Psycho', 1960);",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  if (!made) doc.Path.clear();
  return doc;
}

}  // namespace fz::test

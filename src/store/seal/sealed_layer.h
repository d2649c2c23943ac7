// The file-system layer that seals a party file: every file SQLite opens through it is stored
// in 4096-byte blocks, each enciphered with Adiantum under its byte offset. The database and
// its rollback journal use the key of the passcode; every other file (statement journals,
// temporary databases, sort spills) a fresh random key that dies with it. WAL files are
// refused, and nothing is shared through memory or mapped.
//
// The key comes from the "textkey" pragma or URI parameter (a passcode, through Argon2id), or
// "hexkey" (the 32 key bytes in hexadecimal, for callers that hold a derived key). A key is
// taken for a non-empty file only when its first block deciphers to the file's magic (the
// SQLite header, or a journal's), so a wrong passcode is "not a database" and leaves a hot
// journal alone. Until a key is given, the 100-byte header reads as an empty database, other
// reads fail with SQLITE_CANTOPEN and writes with SQLITE_READONLY.
#pragma once

#include <string>

namespace fz::seal {

inline constexpr const char* kSealedLayer = "adiantum";
inline constexpr int kSealedBlock = 4096;

// Registers the layer under `name` over the layer `below` (SQLite's default when null), once
// per name; an error text, empty on success. Tests put a recording layer below.
std::string registerSealedLayer(const char* name = kSealedLayer, const char* below = nullptr);

}  // namespace fz::seal

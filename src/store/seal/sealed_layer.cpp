#include "store/seal/sealed_layer.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "store/seal/adiantum.h"
#include "store/seal/bytes.h"
#include "store/seal/sealing_key.h"

namespace fz::seal {
namespace {

constexpr sqlite3_int64 kBlock = kSealedBlock;
constexpr uint8_t kDatabaseMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                        'o', 'r', 'm', 'a', 't', ' ', '3', 0};
constexpr uint8_t kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

sqlite3_int64 roundUp(sqlite3_int64 size) {
  return (size + kBlock - 1) / kBlock * kBlock;
}

struct SealedFile;

// One registered layer: the layer below, and the open databases (whose keys their journals
// take).
struct Layer {
  sqlite3_vfs vfs{};
  sqlite3_vfs* below = nullptr;
  std::string name;
  std::mutex mu;
  std::vector<SealedFile*> databases;
};

// A block's worth of bytes, wiped when it goes.
struct Block {
  std::array<uint8_t, kBlock> bytes;
  ~Block() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

struct SealedFile {
  sqlite3_file base;  // first: SQLite sees this
  Layer* layer = nullptr;
  int flags = 0;
  std::string name;  // the database's name, for its journal to find it
  std::optional<SealingKey> key;
  bool keyProven = false;            // the key deciphered a first block that was there
  std::unique_ptr<Adiantum> cipher;  // none until a key is taken

  static size_t belowOffset() { return (sizeof(SealedFile) + 15) / 16 * 16; }
  sqlite3_file* below() {
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(this) + belowOffset());
  }
  bool isDatabase() const { return flags & SQLITE_OPEN_MAIN_DB; }
  bool isJournal() const { return flags & SQLITE_OPEN_MAIN_JOURNAL; }

  int belowSize(sqlite3_int64& size) { return below()->pMethods->xFileSize(below(), &size); }

  // Block `n` deciphered into `out`; zeros where the file has no such block.
  int readBlock(sqlite3_int64 n, uint8_t* out) {
    int rc = below()->pMethods->xRead(below(), out, kBlock, n * kBlock);
    if (rc == SQLITE_IOERR_SHORT_READ) {
      // Past the end: zeros. A block cut short (a torn file) deciphers to garbage, as any
      // damaged block does, and SQLite sees a damaged page.
      if (std::all_of(out, out + kBlock, [](uint8_t b) { return b == 0; })) return SQLITE_OK;
    } else if (rc != SQLITE_OK) {
      return rc;
    }
    decipher(n, out);
    return SQLITE_OK;
  }

  int writeBlock(sqlite3_int64 n, uint8_t* plain) {
    encipher(n, plain);
    return below()->pMethods->xWrite(below(), plain, kBlock, n * kBlock);
  }

  void encipher(sqlite3_int64 n, uint8_t* block) {
    uint8_t tweak[8];
    putLe64(tweak, uint64_t(n * kBlock));
    cipher->encrypt({block, size_t(kBlock)}, tweak);
  }
  void decipher(sqlite3_int64 n, uint8_t* block) {
    uint8_t tweak[8];
    putLe64(tweak, uint64_t(n * kBlock));
    cipher->decrypt({block, size_t(kBlock)}, tweak);
  }

  // Whether this database's rollback journal exists and its first block deciphers under the
  // cipher to the journal magic.
  bool journalProves(Adiantum& trial) const {
    if (name.empty()) return false;
    int fd = ::open((name + "-journal").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    Block first;
    ssize_t got = ::pread(fd, first.bytes.data(), kBlock, 0);
    ::close(fd);
    if (got != kBlock) return false;
    uint8_t tweak[8] = {};
    trial.decrypt(first.bytes, tweak);
    return std::memcmp(first.bytes.data(), kJournalMagic, sizeof kJournalMagic) == 0;
  }

  // Takes `candidate` if the file is empty or its first block deciphers to its magic. A
  // journal's magic may still be zeros: SQLite writes it only once the rest is synced, and
  // such a journal is no hot one. A journal whose database proved the key (`proven`) takes it
  // whatever its first block holds: a header torn by a power cut is SQLite's to judge.
  int takeKey(const SealingKey& candidate, bool proven = false) {
    auto trial = std::make_unique<Adiantum>(candidate.bytes);
    sqlite3_int64 size = 0;
    if (int rc = belowSize(size); rc != SQLITE_OK) return rc;
    if (size > 0) {
      Block first;
      int rc = below()->pMethods->xRead(below(), first.bytes.data(), kBlock, 0);
      if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
      if (rc == SQLITE_IOERR_SHORT_READ && !proven) return SQLITE_NOTADB;
      uint8_t tweak[8] = {};
      trial->decrypt(first.bytes, tweak);
      static const uint8_t kNoMagic[sizeof kJournalMagic] = {};
      bool fits =
          isJournal()
              ? proven ||
                    std::memcmp(first.bytes.data(), kJournalMagic, sizeof kJournalMagic) == 0 ||
                    std::memcmp(first.bytes.data(), kNoMagic, sizeof kNoMagic) == 0
              : std::memcmp(first.bytes.data(), kDatabaseMagic, sizeof kDatabaseMagic) == 0;
      // A first block torn by a power cut deciphers to nothing under any key; the hot
      // journal that holds its old content then says whether the key is the right one.
      if (!fits && isDatabase()) fits = journalProves(*trial);
      if (!fits) return SQLITE_NOTADB;
      keyProven = true;
    }
    key = candidate;
    cipher = std::move(trial);
    return SQLITE_OK;
  }
};

SealedFile* sealed(sqlite3_file* file) {
  return reinterpret_cast<SealedFile*>(file);
}

std::optional<SealingKey> keyFromHex(std::string_view text) {
  if (text.size() != 64) return std::nullopt;
  SealingKey key;
  for (size_t i = 0; i < 32; ++i) {
    int value = 0;
    for (char c : text.substr(2 * i, 2)) {
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + digit;
    }
    key.bytes[i] = uint8_t(value);
  }
  return key;
}

// The key a "textkey" or "hexkey" value gives; the error text when it gives none.
std::optional<SealingKey> keyFrom(std::string_view kind, std::string_view value,
                                  std::string& error) {
  if (kind == "hexkey") {
    std::optional<SealingKey> key = keyFromHex(value);
    if (!key) error = "hexkey takes 64 hexadecimal digits";
    return key;
  }
  DerivedKey derived = sealingKey(value);
  error = derived.error;
  return derived.key;
}

// File methods.

int fileClose(sqlite3_file* file) {
  SealedFile* f = sealed(file);
  if (f->isDatabase()) {
    std::lock_guard lock(f->layer->mu);
    auto& list = f->layer->databases;
    list.erase(std::remove(list.begin(), list.end(), f), list.end());
  }
  int rc = f->below()->pMethods ? f->below()->pMethods->xClose(f->below()) : SQLITE_OK;
  f->~SealedFile();
  return rc;
}

int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  SealedFile* f = sealed(file);
  auto* out = static_cast<uint8_t*>(buffer);
  if (!f->cipher) {
    // Before the key: the header of an empty database, and nothing else.
    if (offset == 0 && amount == 100) {
      std::memset(out, 0, size_t(amount));
      return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_CANTOPEN;
  }
  sqlite3_int64 size = 0;
  if (int rc = f->belowSize(size); rc != SQLITE_OK) return rc;
  Block block;
  sqlite3_int64 end = offset + amount;
  for (sqlite3_int64 at = offset; at < end;) {
    sqlite3_int64 n = at / kBlock;
    sqlite3_int64 from = at - n * kBlock;
    sqlite3_int64 take = std::min(kBlock - from, end - at);
    if (n * kBlock >= size) {
      std::memset(out + (at - offset), 0, size_t(end - at));
      return SQLITE_IOERR_SHORT_READ;
    }
    if (int rc = f->readBlock(n, block.bytes.data()); rc != SQLITE_OK) return rc;
    std::memcpy(out + (at - offset), block.bytes.data() + from, size_t(take));
    at += take;
  }
  return SQLITE_OK;
}

int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  SealedFile* f = sealed(file);
  if (!f->cipher) return SQLITE_READONLY;
  const auto* in = static_cast<const uint8_t*>(buffer);
  sqlite3_int64 size = 0;
  if (int rc = f->belowSize(size); rc != SQLITE_OK) return rc;
  Block block;
  // A write past the end first fills the gap with enciphered zeros: a hole would read back
  // as garbage.
  for (sqlite3_int64 n = roundUp(size) / kBlock; n < offset / kBlock; ++n) {
    block.bytes.fill(0);
    if (int rc = f->writeBlock(n, block.bytes.data()); rc != SQLITE_OK) return rc;
  }
  sqlite3_int64 end = offset + amount;
  for (sqlite3_int64 at = offset; at < end;) {
    sqlite3_int64 n = at / kBlock;
    sqlite3_int64 from = at - n * kBlock;
    sqlite3_int64 take = std::min(kBlock - from, end - at);
    if (take < kBlock) {
      if (n * kBlock < size) {
        if (int rc = f->readBlock(n, block.bytes.data()); rc != SQLITE_OK) return rc;
      } else {
        block.bytes.fill(0);
      }
    }
    std::memcpy(block.bytes.data() + from, in + (at - offset), size_t(take));
    if (int rc = f->writeBlock(n, block.bytes.data()); rc != SQLITE_OK) return rc;
    at += take;
  }
  return SQLITE_OK;
}

int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
  SealedFile* f = sealed(file);
  if (!f->cipher) return SQLITE_READONLY;
  sqlite3_int64 now = 0;
  if (int rc = f->belowSize(now); rc != SQLITE_OK) return rc;
  // Bytes past the new end in its last block read as zeros from now on.
  if (size % kBlock != 0 && size < now) {
    Block block;
    sqlite3_int64 n = size / kBlock;
    if (int rc = f->readBlock(n, block.bytes.data()); rc != SQLITE_OK) return rc;
    std::fill(block.bytes.begin() + (size - n * kBlock), block.bytes.end(), 0);
    if (int rc = f->writeBlock(n, block.bytes.data()); rc != SQLITE_OK) return rc;
  }
  return f->below()->pMethods->xTruncate(f->below(), roundUp(size));
}

int fileSync(sqlite3_file* file, int flags) {
  SealedFile* f = sealed(file);
  return f->below()->pMethods->xSync(f->below(), flags);
}

int fileSize(sqlite3_file* file, sqlite3_int64* size) {
  SealedFile* f = sealed(file);
  sqlite3_int64 below = 0;
  int rc = f->belowSize(below);
  *size = roundUp(below);
  return rc;
}

int fileLock(sqlite3_file* file, int level) {
  SealedFile* f = sealed(file);
  return f->below()->pMethods->xLock(f->below(), level);
}

int fileUnlock(sqlite3_file* file, int level) {
  SealedFile* f = sealed(file);
  return f->below()->pMethods->xUnlock(f->below(), level);
}

int fileCheckReservedLock(sqlite3_file* file, int* out) {
  SealedFile* f = sealed(file);
  return f->below()->pMethods->xCheckReservedLock(f->below(), out);
}

int filePragma(SealedFile* f, char** args) {
  std::string_view name = args[1] ? args[1] : "";
  if (name != "textkey" && name != "hexkey") return SQLITE_NOTFOUND;
  if (!f->isDatabase() || !args[2]) return SQLITE_OK;
  std::string error;
  std::optional<SealingKey> key = keyFrom(name, args[2], error);
  if (!key) {
    args[0] = sqlite3_mprintf("%s", error.c_str());
    return SQLITE_ERROR;
  }
  int rc = f->takeKey(*key);
  if (rc == SQLITE_NOTADB) args[0] = sqlite3_mprintf("file is not a database");
  return rc;
}

int fileControl(sqlite3_file* file, int op, void* arg) {
  SealedFile* f = sealed(file);
  if (op == SQLITE_FCNTL_PRAGMA) {
    int rc = filePragma(f, static_cast<char**>(arg));
    if (rc != SQLITE_NOTFOUND) return rc;
  }
  if (op == SQLITE_FCNTL_SIZE_HINT) {
    sqlite3_int64 hint = roundUp(*static_cast<sqlite3_int64*>(arg));
    return f->below()->pMethods->xFileControl(f->below(), op, &hint);
  }
  // Memory mapping would read the enciphered bytes directly.
  if (op == SQLITE_FCNTL_MMAP_SIZE) return SQLITE_NOTFOUND;
  return f->below()->pMethods->xFileControl(f->below(), op, arg);
}

int fileSectorSize(sqlite3_file*) {
  return kBlock;
}

// No claim of atomic or power-safe writes: a torn block garbles all of it.
int fileDeviceCharacteristics(sqlite3_file*) {
  return 0;
}

const sqlite3_io_methods kFileMethods = {
    1,  // no shared memory, no memory mapping
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Layer methods.

Layer* layerOf(sqlite3_vfs* vfs) {
  return static_cast<Layer*>(vfs->pAppData);
}

// The key of the database whose journal `name` is, if it has one.
struct DatabaseKey {
  SealingKey key;
  bool proven = false;  // the database's own first block deciphered under it
};

std::optional<DatabaseKey> databaseKey(Layer* layer, const char* journal) {
  const char* database = sqlite3_filename_database(journal);
  std::lock_guard lock(layer->mu);
  for (SealedFile* f : layer->databases)
    if (f->key && database && f->name == database) return DatabaseKey{*f->key, f->keyProven};
  return std::nullopt;
}

int layerOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags,
              int* outFlags) {
  Layer* layer = layerOf(vfs);
  file->pMethods = nullptr;
  if (flags & SQLITE_OPEN_WAL) return SQLITE_CANTOPEN;
  auto* f = new (file) SealedFile;
  f->layer = layer;
  f->flags = flags;
  f->below()->pMethods = nullptr;
  int rc = layer->below->xOpen(layer->below, name, f->below(), flags, outFlags);
  if (rc != SQLITE_OK) {
    f->~SealedFile();
    file->pMethods = nullptr;
    return rc;
  }
  f->base.pMethods = &kFileMethods;
  if (f->isDatabase()) {
    f->name = name ? name : "";
    for (const char* kind : {"textkey", "hexkey"}) {
      const char* value = name ? sqlite3_uri_parameter(name, kind) : nullptr;
      if (!value) continue;
      std::string error;
      std::optional<SealingKey> key = keyFrom(kind, value, error);
      rc = key ? f->takeKey(*key) : SQLITE_CANTOPEN;
      if (rc != SQLITE_OK) {
        fileClose(file);
        file->pMethods = nullptr;
        return rc;
      }
    }
    std::lock_guard lock(layer->mu);
    layer->databases.push_back(f);
  } else if (f->isJournal()) {
    if (std::optional<DatabaseKey> owner = databaseKey(layer, name)) {
      rc = f->takeKey(owner->key, owner->proven);
      if (rc != SQLITE_OK) {
        // A journal that isn't this database's under its key is left as it is.
        fileClose(file);
        file->pMethods = nullptr;
        return SQLITE_CANTOPEN;
      }
    }
  } else {
    // Statement journals, temporary databases, sort spills: a key of their own, used once.
    SealingKey fresh;
    if (RAND_bytes(fresh.bytes.data(), int(fresh.bytes.size())) != 1) {
      fileClose(file);
      file->pMethods = nullptr;
      return SQLITE_CANTOPEN;
    }
    f->key = fresh;
    f->cipher = std::make_unique<Adiantum>(fresh.bytes);
  }
  return SQLITE_OK;
}

int layerDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
  sqlite3_vfs* below = layerOf(vfs)->below;
  return below->xDelete(below, name, syncDir);
}

int layerAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  sqlite3_vfs* below = layerOf(vfs)->below;
  return below->xAccess(below, name, flags, out);
}

int layerFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  sqlite3_vfs* below = layerOf(vfs)->below;
  return below->xFullPathname(below, name, size, out);
}

void* layerDlOpen(sqlite3_vfs* vfs, const char* name) {
  sqlite3_vfs* below = layerOf(vfs)->below;
  return below->xDlOpen(below, name);
}

void layerDlError(sqlite3_vfs* vfs, int size, char* out) {
  sqlite3_vfs* below = layerOf(vfs)->below;
  below->xDlError(below, size, out);
}

void (*layerDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  sqlite3_vfs* below = layerOf(vfs)->below;
  return below->xDlSym(below, handle, symbol);
}

void layerDlClose(sqlite3_vfs* vfs, void* handle) {
  sqlite3_vfs* below = layerOf(vfs)->below;
  below->xDlClose(below, handle);
}

int layerRandomness(sqlite3_vfs* vfs, int size, char* out) {
  sqlite3_vfs* below = layerOf(vfs)->below;
  return below->xRandomness(below, size, out);
}

int layerSleep(sqlite3_vfs* vfs, int microseconds) {
  sqlite3_vfs* below = layerOf(vfs)->below;
  return below->xSleep(below, microseconds);
}

int layerCurrentTime(sqlite3_vfs* vfs, double* out) {
  sqlite3_vfs* below = layerOf(vfs)->below;
  return below->xCurrentTime(below, out);
}

int layerGetLastError(sqlite3_vfs* vfs, int size, char* out) {
  sqlite3_vfs* below = layerOf(vfs)->below;
  return below->xGetLastError ? below->xGetLastError(below, size, out) : 0;
}

int layerCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  sqlite3_vfs* below = layerOf(vfs)->below;
  if (below->iVersion >= 2 && below->xCurrentTimeInt64) return below->xCurrentTimeInt64(below, out);
  double days = 0;
  int rc = below->xCurrentTime(below, &days);
  *out = sqlite3_int64(days * 86400000.0);
  return rc;
}

}  // namespace

std::string registerSealedLayer(const char* name, const char* below) {
  // Layers stay registered for the life of the process, as SQLite keeps pointers to them.
  static std::mutex registering;
  static std::map<std::string, std::unique_ptr<Layer>> layers;
  std::lock_guard lock(registering);
  if (layers.count(name)) return "";
  sqlite3_initialize();
  sqlite3_vfs* base = sqlite3_vfs_find(below);
  if (!base) return std::string("no file-system layer ") + (below ? below : "by default");
  auto layer = std::make_unique<Layer>();
  layer->below = base;
  layer->name = name;
  sqlite3_vfs& vfs = layer->vfs;
  vfs.iVersion = 2;
  vfs.szOsFile = int(SealedFile::belowOffset()) + base->szOsFile;
  vfs.mxPathname = base->mxPathname;
  vfs.zName = layer->name.c_str();
  vfs.pAppData = layer.get();
  vfs.xOpen = layerOpen;
  vfs.xDelete = layerDelete;
  vfs.xAccess = layerAccess;
  vfs.xFullPathname = layerFullPathname;
  vfs.xDlOpen = layerDlOpen;
  vfs.xDlError = layerDlError;
  vfs.xDlSym = layerDlSym;
  vfs.xDlClose = layerDlClose;
  vfs.xRandomness = layerRandomness;
  vfs.xSleep = layerSleep;
  vfs.xCurrentTime = layerCurrentTime;
  vfs.xGetLastError = layerGetLastError;
  vfs.xCurrentTimeInt64 = layerCurrentTimeInt64;
  if (int rc = sqlite3_vfs_register(&vfs, 0); rc != SQLITE_OK) return sqlite3_errstr(rc);
  layers.emplace(name, std::move(layer));
  return "";
}

}  // namespace fz::seal

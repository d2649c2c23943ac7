// Test layers that sit beneath the sealing layer: each file passes every call on to SQLite's
// default layer, and a test replaces the few methods it watches.
#pragma once

#include <sqlite3.h>

#include <new>

namespace fz::seal::layers {

// The start of every file of such a layer; the default layer's file follows the test's own.
struct LayeredFile {
  sqlite3_file base;
  sqlite3_file* lower;  // the default layer's file, in the same allocation
};

inline sqlite3_file* lower(sqlite3_file* f) {
  return reinterpret_cast<LayeredFile*>(f)->lower;
}

// Methods that pass every call on; xClose also ends the test's file (`File`).
template <class File>
sqlite3_io_methods passThrough() {
  sqlite3_io_methods m{};
  m.iVersion = 1;
  m.xClose = [](sqlite3_file* f) {
    int rc = lower(f)->pMethods->xClose(lower(f));
    reinterpret_cast<File*>(f)->~File();
    return rc;
  };
  m.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
    return lower(f)->pMethods->xRead(lower(f), b, n, o);
  };
  m.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    return lower(f)->pMethods->xWrite(lower(f), b, n, o);
  };
  m.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) {
    return lower(f)->pMethods->xTruncate(lower(f), s);
  };
  m.xSync = [](sqlite3_file* f, int flags) { return lower(f)->pMethods->xSync(lower(f), flags); };
  m.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) {
    return lower(f)->pMethods->xFileSize(lower(f), s);
  };
  m.xLock = [](sqlite3_file* f, int l) { return lower(f)->pMethods->xLock(lower(f), l); };
  m.xUnlock = [](sqlite3_file* f, int l) { return lower(f)->pMethods->xUnlock(lower(f), l); };
  m.xCheckReservedLock = [](sqlite3_file* f, int* r) {
    return lower(f)->pMethods->xCheckReservedLock(lower(f), r);
  };
  m.xFileControl = [](sqlite3_file* f, int op, void* a) {
    return lower(f)->pMethods->xFileControl(lower(f), op, a);
  };
  m.xSectorSize = [](sqlite3_file* f) { return lower(f)->pMethods->xSectorSize(lower(f)); };
  m.xDeviceCharacteristics = [](sqlite3_file* f) {
    return lower(f)->pMethods->xDeviceCharacteristics(lower(f));
  };
  return m;
}

// The default layer, beneath every test layer.
inline sqlite3_vfs* defaultLayer() {
  static sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
  return base;
}

// A layer named `name` over SQLite's default one whose files are `File` (a LayeredFile first)
// with `methods`; `made` runs on each file opened, with its name and flags. Made once per
// `File`; the caller may change more of it before registering it.
template <class File>
sqlite3_vfs* layerBelow(const char* name, const sqlite3_io_methods* methods,
                        void (*made)(File&, const char* name, int flags)) {
  static sqlite3_vfs* base = defaultLayer();
  static sqlite3_vfs vfs = *base;
  static const sqlite3_io_methods* fileMethods = methods;
  static void (*onOpen)(File&, const char*, int) = made;
  vfs.zName = name;
  vfs.szOsFile = int((sizeof(File) + 15) / 16 * 16) + base->szOsFile;
  vfs.pNext = nullptr;
  vfs.xOpen = [](sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out) {
    auto* f = new (file) File;
    f->base.base.pMethods = nullptr;
    f->base.lower = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) +
                                                    (sizeof(File) + 15) / 16 * 16);
    int rc = base->xOpen(base, name, f->base.lower, flags, out);
    if (rc != SQLITE_OK) {
      f->~File();
      file->pMethods = nullptr;
      return rc;
    }
    if (onOpen) onOpen(*f, name, flags);
    f->base.base.pMethods = fileMethods;
    return rc;
  };
  return &vfs;
}

}  // namespace fz::seal::layers

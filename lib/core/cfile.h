#pragma once
// The one place where the core opens and moves through files. Files are named by a narrow path in the
// ANSI code page or by a wide path, both in the Windows path namespace of the platform's C runtime;
// callers above this class never touch FILE handles.
#include <cstddef>
#include <cstdint>
#include <cstdio>

class GCFile {
 public:
  enum class Mode {
    kRead,       // existing file, reading only
    kWrite,      // created or truncated, writing only
    kReadWrite,  // existing file, reading and writing
    kCreate,     // created or truncated, reading and writing
    kCreateNew,  // created, writing only: exclusively, readable and writable by the owner only, never
                 // through a link; an existing name (a link included) fails the open
  };

  GCFile() = default;
  GCFile(const GCFile&) = delete;
  GCFile& operator=(const GCFile&) = delete;
  ~GCFile();

  bool Open(const char* path, Mode mode);
  bool Open(const char16_t* path, Mode mode);
  bool IsOpen() const { return file_ != nullptr; }
  // Deletes the named file; false when it cannot be deleted (or does not exist).
  static bool Remove(const char16_t* path);
  bool Close();

  // Reads up to n bytes; answers the number read.
  size_t Read(void* data, size_t n);
  bool Write(const void* data, size_t n);
  bool Seek(uint64_t offset);
  uint64_t Tell() const;
  uint64_t Size() const;
  bool Flush();

 private:
  void SwitchTo(int op);

  FILE* file_ = nullptr;
  int last_op_ = 0;  // 0 none, 1 read, 2 write: the C library needs a seek between the two
};

#pragma once
// GFileOutputStreamNT: the job's output channel into a file named by the stream's name, used when a job
// has no device. Every file error answers 1.
#include <cstdint>
#include <string>

#include "core/cfile.h"
#include "graphics/outstrm.h"

class GFileOutputStreamNT final : public GOutputStream {
 public:
  explicit GFileOutputStreamNT(std::u16string name);
  // An open stream is closed first.
  ~GFileOutputStreamNT() override;

  // Opens the file for writing, created or truncated; the byte count starts at 0.
  int16_t Open(std::u16string_view document_name) override;
  // Writes to the file; the bytes written are added to the byte count.
  int16_t WriteBytes(const void* data, uint32_t length, uint32_t& written) override;
  // Closes the stream, then the file (1 when the file's last bytes cannot be written).
  int16_t Close() override;
  // Closes the file; the stream ends aborted.
  int16_t Abort() override;
  // The file has met no error.
  int IsUsable() const override;

 private:
  GCFile file_;
  bool failed_ = false;
};

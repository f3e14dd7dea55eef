/*
 * Writes output bytes to a file through GCFile, while the base stream keeps the open, in-page and
 * aborted states. Open must come first; the first WriteBytes then begins the page itself. An error
 * stays recorded in failed_ until the next Open, and IsUsable reports it.
 */
#include "fileostr.h"

#include <utility>

#include "winplat/files.h"

GFileOutputStreamNT::GFileOutputStreamNT(std::u16string name) : GOutputStream(std::move(name)) {}

GFileOutputStreamNT::~GFileOutputStreamNT() {
  if (GetState() == kOpen) Close();
}

int16_t GFileOutputStreamNT::Open(std::u16string_view document_name) {
  SetCount(0);
  file_.Close();
  failed_ = !file_.Open(winplat::NativePath(GetName()).c_str(), GCFile::Mode::kWrite);
  if (failed_) return kWrongState;
  return GOutputStream::Open(document_name);
}

int16_t GFileOutputStreamNT::WriteBytes(const void* data, uint32_t length, uint32_t& written) {
  written = 0;
  if (GetState() == kOpen && BeginPage() != kOk) return kWrongState;
  if (GetState() != kInPage || !file_.IsOpen()) return kWrongState;
  // The count comes from the file position, so a write that fails partway still reports what moved
  // it: from 100 to 140 counts 40.
  const uint64_t before = file_.Tell();
  if (!file_.Write(data, length)) failed_ = true;
  const uint64_t after = file_.Tell();
  written = after > before ? static_cast<uint32_t>(after - before) : 0;
  AddCount(written);
  return failed_ ? kWrongState : kOk;
}

int16_t GFileOutputStreamNT::Close() {
  if (GOutputStream::Close() != kOk) return kWrongState;
  if (!file_.Close()) {
    // Buffered bytes that could not be written are an error like any other.
    failed_ = true;
    return kWrongState;
  }
  return kOk;
}

int16_t GFileOutputStreamNT::Abort() {
  file_.Close();
  SetState(kAborted);
  return kOk;
}

int GFileOutputStreamNT::IsUsable() const { return failed_ ? 0 : 1; }

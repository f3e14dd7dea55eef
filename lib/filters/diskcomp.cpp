/*
 * Implements a command whose children live in a record file, and the iterator that plays them
 * back. The composite passes storage work to handle_, while its own state stays in memory and
 * tells ReloadFonts which font file and device belong to the page. CreateIterator loads those
 * fonts first and passes a failure on to the iterator, which then stands for one unreadable
 * element instead of the real commands. The iterator works on the composite's own handle, so the
 * composite must outlive it.
 */
#include "filters/diskcomp.h"

#include "core/objstream.h"
#include "core/valattr.h"
#include "core/vstream.h"
#include "filters/spool.h"
#include "graphics/jobcmd.h"
#include "printer/jobctl.h"
#include "winplat/files.h"
#include "winplat/unicode.h"

namespace {

// A string setting of the composite's state, or empty.
std::string StateString(const GObject* state, int32_t id) {
  if (state == nullptr) return {};
  // FindById is called through a non-const pointer, hence the cast; the state is only read here.
  auto* self = const_cast<GObject*>(state);
  const auto* text = dynamic_cast<const GStringAttribute*>(self->FindById(id));
  return text != nullptr ? text->GetString() : std::string();
}

// The job of the device that the held page names reloads the page's fonts. False only when the job
// failed to read the companion file (missing or damaged): the page's text would lose its fonts.
bool ReloadFonts(const GObject* state) {
  const std::string path = StateString(state, attrid::kCompanionFontFile);
  const std::string cookieText = StateString(state, attrid::kOriginatorCookie);
  uint32_t cookie = 0;
  // A page without a font file or a valid cookie has nothing to reload, which counts as success,
  // as does a device or job that is not found below.
  if (path.empty() || !ParseCookieText(cookieText, cookie)) return true;
  // The driver server's device table, through the lookup it installs.
  MJobOriginator* originator = LookUpOriginator(cookie);
  GJobController* job = originator != nullptr ? originator->GetJobController() : nullptr;
  if (job == nullptr) return true;
  // The spool lock is taken only for the load itself and is held until the return.
  GSpoolLockHold hold;
  return job->LoadHeldPageFonts(winplat::Utf8ToUtf16(path)) != 0;
}

}  // namespace

bool ParseCookieText(const std::string& text, uint32_t& cookie) {
  // Eight hexadecimal digits fill exactly 32 bits, so the shift below cannot lose a digit.
  if (text.empty() || text.size() > 8) return false;
  uint32_t value = 0;
  for (const char c : text) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    // Each digit moves the earlier ones up four bits: "1aF" goes 1, 26, 431.
    value = value << 4 | digit;
  }
  // Written only after the whole text has passed, so a refused text leaves the caller's value
  // unchanged.
  cookie = value;
  return true;
}

std::string NativeSpoolPath(const std::u16string& path) { return winplat::NativePath(path); }

// ---- GCommandCompositeOnDisk ----------------------------------------------------------------------------

GCommandCompositeOnDisk::GCommandCompositeOnDisk(const std::u16string& fileName, int deleteFile, const int32_t& id)
    : GCommand(id), handle_(NativeSpoolPath(fileName), deleteFile, 0) {}

GCommandCompositeOnDisk::GCommandCompositeOnDisk(const std::u16string& fileName, GObject* state, int deleteFile,
                                                 const int32_t& id)
    : GCommand(state, id), handle_(NativeSpoolPath(fileName), deleteFile, 0) {}

uint32_t GCommandCompositeOnDisk::StoreSize() const {
  GSizeScope scope;
  // The 4 bytes are the version number; this sum has to follow what Store writes.
  return GCommand::StoreSize() + 4 + NestedStoreSize(&handle_);
}

void GCommandCompositeOnDisk::Store(GValueOutStream& s) const {
  GCommand::Store(s);
  s.PutULong(kVersion);
  WriteObject(s, &handle_);
}

void GCommandCompositeOnDisk::Restore(GValueInStream& s) {
  GCommand::Restore(s);
  // Reads in the order Store wrote: command part, version, handle. If the version is not accepted,
  // the handle is left as it was.
  if (!RestoreVersion(s, kVersion)) return;
  ReadObjectInto(s, handle_);
}

bool GCommandCompositeOnDisk::Equals(const GObject* other) const {
  if (other == this) return true;
  const auto* o = dynamic_cast<const GCommandCompositeOnDisk*>(other);
  return o != nullptr && o->TypeId() == TypeId() && GCommand::Equals(other) && handle_.Equals(&o->handle_);
}

void GCommandCompositeOnDisk::AddChildOnDisk(GObject* child) {
  if (child == nullptr || !child->IsKindOf(classid::kCommand)) return;
  handle_.AddChildOnDisk(child);
}

void GCommandCompositeOnDisk::SetStateRef(const GCountedPtr& state) {
  // The old state goes first, so the file keeps at most one under this id; a null state therefore
  // just clears it.
  GCountedPtr gone = handle_.RemoveByIdOnDisk(attrid::kCommandStateRef);
  if (!state) return;
  // The id is set on the caller's own object, which keeps it after the call. The state is then
  // added through handle_, past the commands-only check of AddChildOnDisk.
  state->SetId(attrid::kCommandStateRef);
  handle_.AddChildOnDisk(state.Get());
}

// This can be const although it removes the record, because handle_ is mutable.
GCountedPtr GCommandCompositeOnDisk::GetStateRef() const { return handle_.RemoveByIdOnDisk(attrid::kCommandStateRef); }

std::unique_ptr<GIterator> GCommandCompositeOnDisk::CreateIterator() {
  const bool fontsLoaded = ReloadFonts(GetState());
  return std::make_unique<GDiskCommandIterator>(handle_, !fontsLoaded);
}

// ---- GDiskCommandIterator -------------------------------------------------------------------------------

GDiskCommandIterator::GDiskCommandIterator(MPersistentCompositeOnDisk& handle, bool fontsLost)
    : handle_(handle), inner_(handle.CreateIterator()), fontsLost_(fontsLost) {
  // Attaches the handle under its own name for the iterator's lifetime; the destructor's Detach is
  // the counterpart.
  handle_.Attach(handle_.GetName());
}

bool GDiskCommandIterator::Next() {
  if (!fontsLost_) return inner_->Next();
  // One element that does not read back, as a damaged record file answers.
  if (lostAnswered_) return false;
  // With lost fonts the first call answers true and the next false, until Reset clears the flag.
  // The caller thus meets one element, for which CurrentCounted gives an empty pointer.
  lostAnswered_ = true;
  return true;
}

GDiskCommandIterator::~GDiskCommandIterator() {
  handle_.Detach();
  inner_.reset();
}

/*
 * Builds, compares and serialises the commands that frame a job. Each Store writes its base part
 * first, then a version word and its own fields, and Restore reads them in the same order, so a
 * change in one has to be mirrored in the other and in StoreSize. State objects handed to document
 * and page constructors or to SetState go through TakeKeyed, which sets the key or gives the
 * object up. A document start stores its originator as a cookie and finds it again through the
 * shared lookup.
 */
#include "graphics/jobcmd.h"

#include <atomic>
#include <utility>

#include "core/attrib.h"
#include "core/vstream.h"

namespace {

// Atomic, so one thread can install the lookup while another restores a document start; null means
// none is installed.
std::atomic<GOriginatorLookup> g_lookup{nullptr};

// A state offered to a document or page command: a plain state bag is re-keyed and taken; anything
// else, a graphic bundle included, is deleted (unless someone else holds it) and answers false.
bool TakeKeyed(GObject* state, int32_t key) {
  if (state == nullptr) return false;
  if (state->TypeId() != classid::kState) {
    // After this the caller must not touch the pointer, since the object may be gone.
    DropObject(state);
    return false;
  }
  state->SetId(key);
  return true;
}

// The state a document or page command starts with: the given one re-keyed, else a new empty one.
GObject* KeyedOrNew(GObject* state, int32_t key) {
  return TakeKeyed(state, key) ? state : new GState(key);
}

// Reads a class version that has no fields after it.
void SkipVersion(GValueInStream& s) {
  uint32_t version;
  // The value is not checked; reading it only moves the stream on to what the next class level
  // stored.
  s.GetULong(version);
}

}  // namespace

void SetOriginatorLookup(GOriginatorLookup lookup) { g_lookup.store(lookup); }

MJobOriginator* LookUpOriginator(uint32_t cookie) {
  // Loaded once into a local, so the null test and the call see the same pointer even if another
  // thread replaces it.
  GOriginatorLookup lookup = g_lookup.load();
  return lookup != nullptr ? lookup(cookie) : nullptr;
}

// ---- GDocumentCommand -----------------------------------------------------------------------------------

GDocumentCommand::GDocumentCommand() : GCommand(new GState(attrid::kDocumentState), 0) {}

GDocumentCommand::GDocumentCommand(GObject* state, const int32_t& id)
    : GCommand(KeyedOrNew(state, attrid::kDocumentState), id) {}

// The null state makes the full constructor create an empty one under the document key.
GDocumentCommand::GDocumentCommand(std::u16string document_name, std::u16string port_name, const int32_t& id)
    : GDocumentCommand(std::move(document_name), std::move(port_name), nullptr, id) {}

GDocumentCommand::GDocumentCommand(std::u16string document_name, std::u16string port_name, GObject* state,
                                   const int32_t& id)
    : GCommand(KeyedOrNew(state, attrid::kDocumentState), id),
      document_name_(std::move(document_name)),
      port_name_(std::move(port_name)) {}

uint32_t GDocumentCommand::StoreSize() const {
  // The 4 covers the version word; the rest must match what Store writes for the two names.
  return GCommand::StoreSize() + 4 + WideStringSize(document_name_.size()) + WideStringSize(port_name_.size());
}

void GDocumentCommand::Store(GValueOutStream& s) const {
  GCommand::Store(s);
  s.PutULong(1);
  s.PutWideString(document_name_);
  s.PutWideString(port_name_);
}

void GDocumentCommand::Restore(GValueInStream& s) {
  GCommand::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  // Both names go into locals first, so a stream that fails after the document name leaves the old
  // pair intact.
  std::u16string document, port;
  if (s.GetWideString(document) && s.GetWideString(port)) {
    document_name_ = std::move(document);
    port_name_ = std::move(port);
  }
}

bool GDocumentCommand::Equals(const GObject* other) const {
  const auto* o = dynamic_cast<const GDocumentCommand*>(other);
  // The cast also lets other derived commands through, so the class ids are compared: a document
  // start does not equal a document end with the same names. The output channel plays no part.
  return o != nullptr && o->TypeId() == TypeId() && GCommand::Equals(other) && port_name_ == o->port_name_ &&
         document_name_ == o->document_name_;
}

void GDocumentCommand::SetState(GObject* state) {
  // A refused state has already been given up in TakeKeyed, so nothing is left to do here; null
  // keeps the current state.
  if (TakeKeyed(state, attrid::kDocumentState)) GCommand::SetState(state);
}

// ---- GDocumentStart -------------------------------------------------------------------------------------

GDocumentStart::GDocumentStart(std::u16string document_name, std::u16string port_name,
                               MJobOriginator* originator, const int32_t& id)
    : GDocumentCommand(std::move(document_name), std::move(port_name), id), originator_(originator) {}

GDocumentStart::GDocumentStart(std::u16string document_name, std::string job_name, std::u16string port_name,
                               MJobOriginator* originator, GObject* state, const int32_t& id)
    : GDocumentCommand(std::move(document_name), std::move(port_name), state, id),
      originator_(originator),
      job_name_(std::move(job_name)) {}

uint32_t GDocumentStart::StoreSize() const {
  // The version word and the presence flag are always there, the cookie only with an originator: 8
  // or 12 bytes beyond the base part.
  return GDocumentCommand::StoreSize() + 4 + 4 + (originator_ != nullptr ? 4 : 0);
}

void GDocumentStart::Store(GValueOutStream& s) const {
  GDocumentCommand::Store(s);
  s.PutULong(1);
  s.PutLong(originator_ != nullptr ? 1 : 0);
  // A pointer would mean nothing to a later reader, so the cookie goes out in its place.
  if (originator_ != nullptr) s.PutInt(static_cast<int32_t>(originator_->GetServerCookie()));
}

void GDocumentStart::Restore(GValueInStream& s) {
  GDocumentCommand::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  int32_t has = 0;
  if (!s.GetLong(has)) return;
  // Cleared only once the flag has been read: an earlier failure keeps the old originator, while a
  // flag other than 1, a failed cookie read or no installed lookup leaves none.
  originator_ = nullptr;
  if (has != 1) return;
  int32_t cookie = 0;
  if (!s.GetInt(cookie)) return;
  if (GOriginatorLookup lookup = g_lookup.load(); lookup != nullptr) {
    originator_ = lookup(static_cast<uint32_t>(cookie));
  }
}

bool GDocumentStart::Equals(const GObject* other) const {
  const auto* o = dynamic_cast<const GDocumentStart*>(other);
  // Originators are compared by address, not by cookie. A null argument fails the cast, and the
  // base call checks the exact class.
  return o != nullptr && originator_ == o->originator_ && GDocumentCommand::Equals(other);
}

// ---- GDocumentEnd ---------------------------------------------------------------------------------------

void GDocumentEnd::Store(GValueOutStream& s) const {
  GDocumentCommand::Store(s);
  // This level has no fields but still writes a version word, which Restore consumes and StoreSize
  // counts as 4.
  s.PutULong(1);
}

void GDocumentEnd::Restore(GValueInStream& s) {
  GDocumentCommand::Restore(s);
  SkipVersion(s);
}

// ---- GManualDuplexFirstHalf -----------------------------------------------------------------------------

void GManualDuplexFirstHalf::Store(GValueOutStream& s) const {
  GDocumentCommand::Store(s);
  s.PutULong(1);
}

void GManualDuplexFirstHalf::Restore(GValueInStream& s) {
  GDocumentCommand::Restore(s);
  // Without this read, the word written by Store would be taken for the start of whatever follows
  // in the stream.
  SkipVersion(s);
}

// ---- page commands --------------------------------------------------------------------------------------

GPageCommand::GPageCommand(const int32_t& id) : GCommand(new GState(attrid::kPageState), id) {}

GPageCommand::GPageCommand(GObject* state, const int32_t& id) : GCommand(KeyedOrNew(state, attrid::kPageState), id) {}

void GPageCommand::Store(GValueOutStream& s) const {
  GCommand::Store(s);
  // A page start or end adds a word of its own after this one, so two version words follow its
  // command part.
  s.PutULong(1);
}

void GPageCommand::Restore(GValueInStream& s) {
  GCommand::Restore(s);
  SkipVersion(s);
}

bool GPageCommand::Equals(const GObject* other) const {
  // The class id keeps a page start from equalling a page end with equal command parts.
  return other != nullptr && other->TypeId() == TypeId() && GCommand::Equals(other);
}

void GPageCommand::SetState(GObject* state) {
  // The base setter is reached only with a state already under the page key, whatever key the
  // caller gave it.
  if (TakeKeyed(state, attrid::kPageState)) GCommand::SetState(state);
}

void GPageStart::Store(GValueOutStream& s) const {
  GPageCommand::Store(s);
  s.PutULong(1);
}

void GPageStart::Restore(GValueInStream& s) {
  GPageCommand::Restore(s);
  // Second of the two version words; GPageCommand::Restore has taken the first.
  SkipVersion(s);
}

void GPageEnd::Store(GValueOutStream& s) const {
  GPageCommand::Store(s);
  s.PutULong(1);
}

void GPageEnd::Restore(GValueInStream& s) {
  GPageCommand::Restore(s);
  SkipVersion(s);
}

// ---- GJobAbort ------------------------------------------------------------------------------------------

void GJobAbort::Store(GValueOutStream& s) const {
  GCommand::Store(s);
  s.PutULong(1);
}

void GJobAbort::Restore(GValueInStream& s) {
  GCommand::Restore(s);
  SkipVersion(s);
}

bool GJobAbort::Equals(const GObject* other) const {
  // The null test comes first because the class id is read through the pointer.
  return other != nullptr && other->TypeId() == TypeId() && GCommand::Equals(other);
}

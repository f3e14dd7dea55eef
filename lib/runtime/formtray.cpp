/*
 * Keeps an ordered list of tray assignments, each with a form, a tray, a media code and a name,
 * and answers questions by scanning it. Lookups share FindFirst, so the earliest match wins, and
 * getters fall back to the database's defaults when nothing matches. Setting a tray drops its
 * earlier entry and appends a new one, so a changed tray moves to the end of the order. Both
 * classes are stored as the base part, a version and then their own data; StoreSize, Store and
 * Restore must stay in step.
 */
#include "runtime/formtray.h"

#include "core/objstream.h"
#include "core/vstream.h"

// ---- GFormToTrayAssociation -------------------------------------------------------------------------------

GFormToTrayAssociation::GFormToTrayAssociation(int16_t tray, int16_t form, int16_t media, std::u16string name)
    : form_(form, 0), tray_(tray, 0), media_(media, 0), name_(std::move(name)) {}

uint32_t GFormToTrayAssociation::StoreSize() const {
  GSizeScope scope;
  // The 4 bytes are the version number; the other terms follow what Store writes after the base
  // part.
  return GAttribute::StoreSize() + 4 + NestedStoreSize(&form_) + NestedStoreSize(&tray_) +
         NestedStoreSize(&media_) + WideStringSize(name_.size());
}

void GFormToTrayAssociation::Store(GValueOutStream& s) const {
  GAttribute::Store(s);
  s.PutULong(kVersion);
  WriteObject(s, &form_);
  WriteObject(s, &tray_);
  WriteObject(s, &media_);
  s.PutWideString(name_);
}

void GFormToTrayAssociation::Restore(GValueInStream& s) {
  GAttribute::Restore(s);
  // Without an accepted version nothing more is read, and the fields keep their values.
  if (!RestoreVersion(s, kVersion)) return;
  // Form, tray, media is the order Store writes. The first failed read ends the restore, so fields
  // read earlier keep their new values.
  if (!ReadObjectInto(s, form_) || !ReadObjectInto(s, tray_) || !ReadObjectInto(s, media_)) return;
  // Read into a local first, so that a failed read leaves name_ as it was.
  std::u16string name;
  if (s.GetWideString(name)) name_ = std::move(name);
}

bool GFormToTrayAssociation::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || !GObject::Equals(other)) return false;
  const auto* o = dynamic_cast<const GFormToTrayAssociation*>(other);
  return o != nullptr && form_.Equals(&o->form_) && tray_.Equals(&o->tray_) && media_.Equals(&o->media_) &&
         name_ == o->name_;
}

int16_t GFormToTrayAssociation::Accept(MPeripheralHooks&) { return 1; }

// ---- GFormToTrayDatabase ----------------------------------------------------------------------------------

GFormToTrayDatabase::GFormToTrayDatabase(const GFormToTrayDatabase& other)
    : GAttribute(other), default_media_(other.default_media_), default_form_(other.default_form_) {
  // The composite starts out empty here, so its id is carried over separately. Each child is then
  // deep-copied, so removing a tray from one database cannot delete an entry of the other.
  associations_.SetId(other.associations_.GetId());
  for (uint32_t i = 0; i < other.associations_.GetCount(); ++i)
    associations_.AddChild(other.associations_.ChildAt(i)->DeepCopy());
}

uint32_t GFormToTrayDatabase::StoreSize() const {
  GSizeScope scope;
  return GAttribute::StoreSize() + 4 + associations_.StoreSize();
}

void GFormToTrayDatabase::Store(GValueOutStream& s) const {
  GAttribute::Store(s);
  s.PutULong(kVersion);
  // The association composite's own part, in place.
  associations_.Store(s);
}

void GFormToTrayDatabase::Restore(GValueInStream& s) {
  GAttribute::Restore(s);
  if (!RestoreVersion(s, kVersion)) return;
  // Read in place, as Store wrote it. The default form and media are not stored, so the database
  // keeps the ones it has.
  associations_.Restore(s);
}

bool GFormToTrayDatabase::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || !GObject::Equals(other)) return false;
  const auto* o = dynamic_cast<const GFormToTrayDatabase*>(other);
  // Only the associations are compared beyond the base part; the default codes are not.
  return o != nullptr && associations_.Equals(&o->associations_);
}

int16_t GFormToTrayDatabase::Accept(MPeripheralHooks&) { return 1; }

template <typename Pred>
GFormToTrayAssociation* GFormToTrayDatabase::FindFirst(const Pred& pred) const {
  // Children of another class (from a foreign store) are passed over.
  for (uint32_t i = 0; i < associations_.GetCount(); ++i) {
    // The result is borrowed: the entry stays in the composite, and removing its tray deletes it.
    auto* a = dynamic_cast<GFormToTrayAssociation*>(associations_.ChildAt(i));
    if (a != nullptr && pred(*a)) return a;
  }
  return nullptr;
}

GFormToTrayAssociation* GFormToTrayDatabase::FindAssociationByTray(int16_t tray) const {
  return FindFirst([tray](const GFormToTrayAssociation& a) { return a.GetTray() == tray; });
}
GFormToTrayAssociation* GFormToTrayDatabase::FindAssociationByForm(int16_t form) const {
  return FindFirst([form](const GFormToTrayAssociation& a) { return a.GetForm() == form; });
}
GFormToTrayAssociation* GFormToTrayDatabase::FindAssociationByMedia(int16_t media) const {
  return FindFirst([media](const GFormToTrayAssociation& a) { return a.GetMedia() == media; });
}

void GFormToTrayDatabase::SetAssociation(int16_t tray, int16_t form, int16_t media, const std::u16string& name) {
  // Must come before the append: lookups return the first match, so an old entry left in place
  // would hide the new one. With trays 1, 2, 3 in order, setting tray 1 gives 2, 3, 1, which can
  // change which entry a lookup by form or media finds.
  RemoveTray(tray);
  associations_.AddChild(new GFormToTrayAssociation(tray, form, media, name));
}

// The tray keeps an entry, now with an empty name, so HasTray stays true while HasAssignments does
// not count it.
void GFormToTrayDatabase::ResetTray(int16_t tray) { SetAssociation(tray, default_form_, default_media_); }

int GFormToTrayDatabase::RemoveTray(int16_t tray) {
  GFormToTrayAssociation* a = FindAssociationByTray(tray);
  if (a == nullptr) return 0;
  // RemoveChild only detaches the entry and hands it back, so it is deleted here.
  delete associations_.RemoveChild(a);
  return 1;
}

void GFormToTrayDatabase::Clear() { associations_.RemoveAll(); }

int16_t GFormToTrayDatabase::GetFormForTray(int16_t tray) const {
  const GFormToTrayAssociation* a = FindAssociationByTray(tray);
  // An unassigned tray and one assigned the default form give the same answer; HasTray tells them
  // apart.
  return a != nullptr ? a->GetForm() : default_form_;
}

int16_t GFormToTrayDatabase::GetMediaForTray(int16_t tray) const {
  const GFormToTrayAssociation* a = FindAssociationByTray(tray);
  return a != nullptr ? a->GetMedia() : default_media_;
}

int16_t GFormToTrayDatabase::GetMediaForForm(int16_t form) const {
  // Several trays may hold the same form. If tray 1 has form 1 with media 5 and tray 2 has form 1
  // with media 7, the answer is 5.
  const GFormToTrayAssociation* a = FindAssociationByForm(form);
  return a != nullptr ? a->GetMedia() : default_media_;
}

int16_t GFormToTrayDatabase::GetFormForMedia(int16_t media) const {
  const GFormToTrayAssociation* a = FindAssociationByMedia(media);
  return a != nullptr ? a->GetForm() : default_form_;
}

int16_t GFormToTrayDatabase::GetFirstAssignedForm() const {
  const int16_t d = default_form_;
  // Entries holding the default are skipped: with default 0 and forms 0, 0, 9 the answer is 9.
  const GFormToTrayAssociation* a = FindFirst([d](const GFormToTrayAssociation& x) { return x.GetForm() != d; });
  return a != nullptr ? a->GetForm() : d;
}

int16_t GFormToTrayDatabase::GetFirstAssignedMedia() const {
  const int16_t d = default_media_;
  const GFormToTrayAssociation* a = FindFirst([d](const GFormToTrayAssociation& x) { return x.GetMedia() != d; });
  return a != nullptr ? a->GetMedia() : d;
}

bool GFormToTrayDatabase::HasTray(int16_t tray) const { return FindAssociationByTray(tray) != nullptr; }
// True for the default form too, if some entry holds it.
bool GFormToTrayDatabase::IsFormAssigned(int16_t form) const { return FindAssociationByForm(form) != nullptr; }
bool GFormToTrayDatabase::IsMediaAssigned(int16_t media) const { return FindAssociationByMedia(media) != nullptr; }

bool GFormToTrayDatabase::IsFormWithMediaAssigned(int16_t form, int16_t media) const {
  // Both codes must be in the same entry: with (form 1, media 5) and (form 9, media 7), asking for
  // form 1 with media 7 gives false.
  return FindFirst([=](const GFormToTrayAssociation& a) { return a.GetForm() == form && a.GetMedia() == media; }) !=
         nullptr;
}

bool GFormToTrayDatabase::IsFormWithNameAssigned(int16_t form, const std::u16string& name) const {
  return FindFirst([&](const GFormToTrayAssociation& a) { return a.GetForm() == form && a.GetName() == name; }) !=
         nullptr;
}

bool GFormToTrayDatabase::HasAssignments() const {
  return FindFirst([this](const GFormToTrayAssociation& a) {
           return a.GetForm() != default_form_ || a.GetMedia() != default_media_;
         }) != nullptr;
}

// Appends without clearing, so entries the caller already has stay in front.
void GFormToTrayDatabase::GetTrays(std::vector<int16_t>& trays) const {
  for (uint32_t i = 0; i < associations_.GetCount(); ++i) {
    const auto* a = dynamic_cast<const GFormToTrayAssociation*>(associations_.ChildAt(i));
    if (a == nullptr) continue;
    // The list grows by 64 entries at a time.
    if (trays.size() == trays.capacity()) trays.reserve(trays.size() + 64);
    trays.push_back(a->GetTray());
  }
}

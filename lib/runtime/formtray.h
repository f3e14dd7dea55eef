#pragma once
// The form-to-tray database: per input tray (named by its 16-bit tray id), the spooler form (paper size
// code) and the media (paper type code) that the administrator assigned to it. A tray without an
// assignment has the default form 0 and the default media 11913.
#include <cstdint>
#include <string>
#include <vector>

#include "core/attrib.h"
#include "core/valattr.h"

// One tray's assignment: form, tray and media codes and a form name.
class GFormToTrayAssociation : public GAttribute {
  DRV_PERSISTENT_CLASS(GFormToTrayAssociation, GAttribute, classid::kFormToTrayAssociation)

 public:
  static constexpr uint32_t kVersion = 1;

  GFormToTrayAssociation() = default;
  GFormToTrayAssociation(int16_t tray, int16_t form, int16_t media, std::u16string name = {});
  GFormToTrayAssociation(const GFormToTrayAssociation& other) = default;
  GFormToTrayAssociation& operator=(const GFormToTrayAssociation& other) = default;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  // Answers 1 without visiting.
  int16_t Accept(MPeripheralHooks& visitor) override;

  int16_t GetTray() const { return tray_.GetValue(); }
  int16_t GetForm() const { return form_.GetValue(); }
  int16_t GetMedia() const { return media_.GetValue(); }
  const std::u16string& GetName() const { return name_; }

 private:
  GValueAttribute form_{0, 0};
  GValueAttribute tray_{0, 0};
  GValueAttribute media_{0, 0};
  std::u16string name_;
};

class GFormToTrayDatabase : public GAttribute {
  DRV_PERSISTENT_CLASS(GFormToTrayDatabase, GAttribute, classid::kFormToTrayDatabase)

 public:
  static constexpr uint32_t kVersion = 1;
  static constexpr int16_t kDefaultMedia = 11913;
  static constexpr int16_t kDefaultForm = 0;

  GFormToTrayDatabase() = default;
  explicit GFormToTrayDatabase(const int32_t& id) : GAttribute(id) {}
  // The copy holds copies of the associations.
  GFormToTrayDatabase(const GFormToTrayDatabase& other);
  GFormToTrayDatabase& operator=(const GFormToTrayDatabase&) = delete;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  // Answers 1 without visiting.
  int16_t Accept(MPeripheralHooks& visitor) override;

  int16_t GetDefaultMedia() const { return default_media_; }
  int16_t GetDefaultForm() const { return default_form_; }
  const GAttributeComposite& GetAssociations() const { return associations_; }

  // The first association in order with that tray, form or media, borrowed; or none.
  GFormToTrayAssociation* FindAssociationByTray(int16_t tray) const;
  GFormToTrayAssociation* FindAssociationByForm(int16_t form) const;
  GFormToTrayAssociation* FindAssociationByMedia(int16_t media) const;

  // Replaces the tray's association by (tray, form, media) with that name.
  void SetAssociation(int16_t tray, int16_t form, int16_t media, const std::u16string& name = {});
  // Replaces the tray's association by one with the default form and media.
  void ResetTray(int16_t tray);
  // Removes the tray's association; 1 when there was one, else 0.
  int RemoveTray(int16_t tray);
  void Clear();

  // The tray's form or media, else the default.
  int16_t GetFormForTray(int16_t tray) const;
  int16_t GetMediaForTray(int16_t tray) const;
  // Of the first association with that form (media), else the default.
  int16_t GetMediaForForm(int16_t form) const;
  int16_t GetFormForMedia(int16_t media) const;
  // The first form (media) in order that differs from the default, else the default.
  int16_t GetFirstAssignedForm() const;
  int16_t GetFirstAssignedMedia() const;

  bool HasTray(int16_t tray) const;
  bool IsFormAssigned(int16_t form) const;
  bool IsMediaAssigned(int16_t media) const;
  bool IsFormWithMediaAssigned(int16_t form, int16_t media) const;
  bool IsFormWithNameAssigned(int16_t form, const std::u16string& name) const;
  // True when some association has a form or a media other than the default.
  bool HasAssignments() const;
  // Appends the tray id of every association in order.
  void GetTrays(std::vector<int16_t>& trays) const;

 private:
  template <typename Pred>
  GFormToTrayAssociation* FindFirst(const Pred& pred) const;

  int16_t default_media_ = kDefaultMedia;
  int16_t default_form_ = kDefaultForm;
  GAttributeComposite associations_;
};

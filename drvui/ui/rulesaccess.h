#pragma once
// The option rules of the device configuration and of the administrator's locks:
// - GConfigurationRule: a change of the installed options makes the configuration the user's own (the
//   "User-Configured" model entry, whose snapshot takes the new options);
// - GConfigCopyRule: keeps the copy of the Tray 1 selection that the paper-source option watches, and
//   applies the printer-wide settings to the printer model;
// - GAutoConfigRule: the notices of the automatic-configuration status;
// - GAdminLockRule: greys the options the administrator locked and says so in their tips. It runs last,
//   so its messages replace those of earlier rules in the same tips.
//
// A lock is a right the administrator set, not only a grey control: settings that no option greys can
// still change on the way (through a Quick Set, another option, a rule), so the sheet's OK puts every
// locked setting back to the printer's value (RestoreLockedSettings).
#include <memory>

#include "rule.h"

class GObject;
class GUpdateNowFeature;

class GConfigurationRule : public GRule {
 public:
  explicit GConfigurationRule(GUIContext* context);
  ~GConfigurationRule() override;

  void Evaluate(const std::vector<int32_t>& changed, bool full) override;

 private:
  std::unique_ptr<GUpdateNowFeature> updateNow_;
};

class GConfigCopyRule : public GRule {
 public:
  using GRule::GRule;

  void Evaluate(const std::vector<int32_t>& changed, bool full) override;
};

class GAutoConfigRule : public GRule {
 public:
  using GRule::GRule;

  void Initialize() override;
  void Evaluate(const std::vector<int32_t>& changed, bool full) override;
};

class GAdminLockRule : public GRule {
 public:
  using GRule::GRule;

  void Initialize() override;
  void Evaluate(const std::vector<int32_t>& changed, bool full) override;
};

// Puts every setting of the administrator-locked list whose value differs from the printer's own back to
// that value; each write is recorded like any change. The printer's values are those of the DEVMODE the
// spooler keeps for it (the model's defaults when it keeps none of this driver's). Entries that are not
// 16-bit values, ids that the settings or the printer's lack, composites and settings whose two sides are
// of different kinds are passed over. Answers how many it put back.
int RestoreLockedSettings(GUIContext& context);
// The same against the given printer's settings.
int RestoreLockedSettings(GUIContext& context, GObject* printer);

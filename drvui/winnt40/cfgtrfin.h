#pragma once
// Translators of the output side and the finishing options: output bin and the installed output
// accessory, stapling and the stapler choice, duplex with its page order and scaling, n-up and booklet,
// straight paper path, folding, and the punch unit and post-insertion kit. Each follows the conventions
// of the table translators (value buffers, exact tokens, first matching row, change entries, the lock
// rule) and adds its own rules.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "cfgtrans.h"

class GValueAttribute;

class GOutputBinTranslator : public GConfigTranslator {
 public:
  using GConfigTranslator::GConfigTranslator;
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
};

class GAccessoryOutputBinsTranslator : public GConfigTranslator {
 public:
  using GConfigTranslator::GConfigTranslator;
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
};

class GStaplingTranslator : public GConfigTranslator {
 public:
  using GConfigTranslator::GConfigTranslator;
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
};

class GStaplerChoiceTranslator : public GConfigTranslator {
 public:
  using GConfigTranslator::GConfigTranslator;
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
};

class GPrintingDuplexTranslator : public GConfigTranslator {
 public:
  using GConfigTranslator::GConfigTranslator;
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
};

class GAutoDuplexScalingTranslator : public GConfigTranslator {
 public:
  using GConfigTranslator::GConfigTranslator;
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
};

class GNUpChoiceTranslator : public GConfigTranslator {
 public:
  using GConfigTranslator::GConfigTranslator;
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
};

class GBookletPrintingChoiceTranslator : public GConfigTranslator {
 public:
  using GConfigTranslator::GConfigTranslator;
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
};

class GStraightPaperPathTranslator : public GConfigTranslator {
 public:
  using GConfigTranslator::GConfigTranslator;
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
};

class GFoldingTranslator : public GConfigTranslator {
 public:
  using GConfigTranslator::GConfigTranslator;
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
};

// The punch unit (1203) and the post-insertion kit (1205) of the physical settings, by feature name.
class GPunchUnitTypeTranslator : public GConfigTranslator {
 public:
  GPunchUnitTypeTranslator(GConfigExchangeLibrary* library, GDriverContext* context, const std::u16string& feature);
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
  // The setting it serves; 0 for an unknown feature name.
  int32_t Setting() const { return attribute_; }

 private:
  int32_t attribute_ = 0;
  const char16_t* path_ = nullptr;
};

// One token table of these translators: the feature path, the value buffer's characters and the rows in
// search order.
struct GFinishingTable {
  const char* translator;
  const char16_t* path;
  uint16_t bufferLength;
  std::span<const GTokenRow> rows;
};
// The table of one of these translators by the translator's name (none when unknown).
const GFinishingTable* FindFinishingTable(const std::string& translator);

// The output and finishing translator of a feature name, or none. The factory decides between the two
// stapling translators.
std::unique_ptr<GConfigTranslator> CreateFinishingTranslator(const std::u16string& featureName,
                                                             GConfigExchangeLibrary* library, GDriverContext* context);

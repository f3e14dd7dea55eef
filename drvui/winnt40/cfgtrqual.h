#pragma once
// Translators of the print quality (a choice, or a preset of rendering values), the resolution, the
// colour options, printing colour as grey, the printer model and the numeric features (copies, scale,
// dry time, memory and driver work space), and the quality fix-up that follows a printing import.
#include <cstdint>
#include <memory>
#include <span>

#include "cfgtrans.h"

// "printing/PrintQuality": the quality choice (901) as a table, or without it the Best and Normal presets
// of the printer model copied into the settings.
class GPrintQualityTranslator : public GConfigTranslator {
 public:
  using GConfigTranslator::GConfigTranslator;
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
};

// "printing/Resolution": the resolution composite (362/249) from its token.
class GResolutionTranslator : public GConfigTranslator {
 public:
  GResolutionTranslator(GConfigExchangeLibrary* library, GDriverContext* context);
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
};

// "printing/QXChromalis": manual colour options and their sub-features.
class GChromalisTranslator : public GConfigTranslator {
 public:
  using GConfigTranslator::GConfigTranslator;
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
};

// "printing/PrintColorAsGray" (364/296), with the grey options when it is on and the administrator's lock.
class GPrintColorAsGrayTranslator : public GConfigTranslator {
 public:
  using GConfigTranslator::GConfigTranslator;
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
};

// "physical/Bundles": the printer model, selected by its name.
class GBundlesTranslator : public GConfigTranslator {
 public:
  GBundlesTranslator(GConfigExchangeLibrary* library, GDriverContext* context);
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
};

// "physical/Memory" (365/925), which moves the driver work space (365/307) with it.
class GMemoryTranslator : public GConfigTranslator {
 public:
  using GConfigTranslator::GConfigTranslator;
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
};

// A numeric feature: one value setting as a decimal number.
struct GNumberTranslatorSpec {
  const char16_t* path;
  int32_t container;
  int32_t attribute;
  uint16_t bufferLength;  // characters of the value buffer
  int16_t minimum;        // numbers below or above are refused
  int16_t maximum;
  int32_t rangeHolder;    // where the setting's range lies in the printer settings (0: anywhere in them)
  int32_t range;          // the setting's range (0: none)
};

class GNumberTranslator : public GConfigTranslator {
 public:
  GNumberTranslator(GConfigExchangeLibrary* library, GDriverContext* context, const GNumberTranslatorSpec& spec);
  // Sets the number when it is not 0 and lies in the accepted bounds and the setting's range.
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;

 private:
  const GNumberTranslatorSpec& spec_;
};

// "printing/Copies" (364/291), "physical/DriverWorkSpaceSetting" (365/202) and "printing/ScaleChoice"
// (362/269, 25 to 400).
class GCopiesTranslator : public GNumberTranslator {
 public:
  GCopiesTranslator(GConfigExchangeLibrary* library, GDriverContext* context);
};
class GDriverWorkSpaceSettingTranslator : public GNumberTranslator {
 public:
  GDriverWorkSpaceSettingTranslator(GConfigExchangeLibrary* library, GDriverContext* context);
};
class GScaleChoiceTranslator : public GNumberTranslator {
 public:
  GScaleChoiceTranslator(GConfigExchangeLibrary* library, GDriverContext* context);
};

// "printing/DryTime" (362/1133): seconds of extra dry time and the level they stand for.
class GDryTimeTranslator : public GConfigTranslator {
 public:
  using GConfigTranslator::GConfigTranslator;
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
};

// The dry-time pairs {seconds, level} in search order.
struct GDryTimeRow {
  int16_t seconds;
  int16_t level;
};
std::span<const GDryTimeRow> DryTimeRows();

// The printer models the bundle translator knows, in search order: the model's name and the same name
// as the configuration tree gives it.
struct GBundleRow {
  const char* name;
  const char16_t* token;
};
std::span<const GBundleRow> BundleRows();

// After a printing import that changed something: without a quality choice, the custom preset (328)
// takes the current values; with one, the resolution follows the quality, the paper and the first page,
// and photo papers switch the photo printing mode on. Change entries go to `changes`.
void FixUpPrintQuality(GObject* settings, GAttributeComposite* changes);
// The custom preset takes the values of the settings its pairs name.
void StoreCustomQuality(GObject* settings, GAttributeComposite* changes);


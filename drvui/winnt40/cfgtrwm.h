#pragma once
// Watermark translators: "printing/Watermarks" selects one of the standard watermarks of the shared list
// and makes it the current watermark; six detail translators carry its look (shade, font style, pages,
// angle, font, colour) between the configuration tree and the current watermark.
#include <cstdint>
#include <span>

#include "cfgtrans.h"

class GStringAttribute;
class GValueAttribute;

// The current watermark of the settings (379 of the printing document settings 364), or none.
GObject* CurrentWatermark(GObject* settings);

// A detail translator over one value of the current watermark: a table of tokens, the value created
// with `initial` when the current watermark lacks it. Imports append a copy of what they set; exports
// read the value from the object they are given (a list entry or the current watermark).
class GWMValueTranslator : public GConfigTranslator {
 public:
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* source) override;

  const char16_t* Path() const { return path_; }
  int32_t AttributeId() const { return attribute_; }
  std::span<const GTokenRow> Rows() const { return rows_; }

 protected:
  GWMValueTranslator(GConfigExchangeLibrary* library, const char16_t* path, int32_t attribute, int16_t initial,
                     std::span<const GTokenRow> rows);
  // The table import into the current watermark: the value set, or none (no current watermark, refused
  // context or no row). `settings` gets the value created when it is missing.
  GValueAttribute* ImportValue(GObject* settings, GAttributeComposite* changes);

 private:
  const char16_t* path_;
  int32_t attribute_;
  int16_t initial_;
  std::span<const GTokenRow> rows_;
};

class GWMShadeLevelTranslator : public GWMValueTranslator {
 public:
  explicit GWMShadeLevelTranslator(GConfigExchangeLibrary* library);
};

class GWMFontStyleTranslator : public GWMValueTranslator {
 public:
  explicit GWMFontStyleTranslator(GConfigExchangeLibrary* library);
};

class GWMFirstPageOnlyTranslator : public GWMValueTranslator {
 public:
  explicit GWMFirstPageOnlyTranslator(GConfigExchangeLibrary* library);
};

// The angle choice (393); the choice "Custom" also carries the angle itself (394, 1 to 360 degrees).
class GWMFontEscapementTranslator : public GWMValueTranslator {
 public:
  explicit GWMFontEscapementTranslator(GConfigExchangeLibrary* library);
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* source) override;
};

// One font of the font translator: the font name of the settings and the tree's token.
struct GWMFontRow {
  const char* name;
  const char16_t* token;
};

class GWMFontTranslator : public GConfigTranslator {
 public:
  explicit GWMFontTranslator(GConfigExchangeLibrary* library);
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* source) override;
  static std::span<const GWMFontRow> Rows();
};

// One colour of the colour translator: the tree's token and the red, green and blue values.
struct GWMColorRow {
  const char16_t* token;
  int16_t red;
  int16_t green;
  int16_t blue;
};

class GWMColorTranslator : public GConfigTranslator {
 public:
  explicit GWMColorTranslator(GConfigExchangeLibrary* library);
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* source) override;
  static std::span<const GWMColorRow> Rows();
};

// "printing/Watermarks": the number of a standard watermark (0 none, 1 confidential, 2 draft, 3 sample).
class GWatermarksTranslator : public GConfigTranslator {
 public:
  GWatermarksTranslator(GConfigExchangeLibrary* library, GDriverContext* context);
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
  static std::span<const GTokenRow> Rows();
};

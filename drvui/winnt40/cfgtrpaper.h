#pragma once
// Paper translators: the paper source (tray) and media type of the first sheet, of the other sheets and
// of the back cover, the paper size and the target size of fit-to-size, the first-page and back-cover
// choices, the installed optional paper source, tray 1 and scaling from large paper.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cfgtrans.h"

// One row of the tray table: the model's tray name (contained in a tray's name) and the tree's token.
struct GTrayRow {
  const char* name;
  const char16_t* token;
};

// One row of the media table: the media key of the settings and the tree's token.
struct GMediaRow {
  const char* key;
  const char16_t* token;
};

// Whether the media key is one of the branded photo papers, whose first sheet prints in the photo
// printing mode.
bool IsBrandedPhotoMedia(const std::string& key);

// The paper source. Type 0: the first sheet (258), type 1: the other sheets (263), type 2: the back
// cover (921). Tokens name trays of the installed input devices; "PrinterSelect" and trays that are
// not installed give automatic selection (19).
class GInputBinTranslator : public GConfigTranslator {
 public:
  GInputBinTranslator(GConfigExchangeLibrary* library, GDriverContext* context, int type = 0);
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
  int32_t AttributeId() const { return attribute_; }
  const char16_t* Path() const { return path_; }
  static std::span<const GTrayRow> Rows();

 private:
  // The id of the first tray of an installed input device whose name contains `name`, or none (0).
  int16_t InstalledTrayId(const char* name) const;
  // The name of the tray with that id, installed devices first; empty when there is none.
  std::string TrayName(int16_t id) const;

  int type_;
  int32_t attribute_;
  const char16_t* path_;
};

// The media type. Type 0: the first sheet (261), type 1: the other sheets (262), type 2: the back cover
// (973). The media-name help of the exchange is asked first.
class GMediaTypeTranslator : public GConfigTranslator {
 public:
  GMediaTypeTranslator(GConfigExchangeLibrary* library, GDriverContext* context, int type = 0);
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
  int32_t AttributeId() const { return attribute_; }
  const char16_t* Path() const { return path_; }
  static std::span<const GMediaRow> Rows();

 private:
  int type_;
  int32_t attribute_;
  const char16_t* path_;
};

// The paper size. Type 0: the paper (260), type 1: the target size of fit-to-size (272). The tree's
// paper codes become the driver's paper through the form list.
class GPaperSizeTranslator : public GConfigTranslator {
 public:
  GPaperSizeTranslator(GConfigExchangeLibrary* library, GDriverContext* context, int type = 0);
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
  int32_t AttributeId() const { return attribute_; }
  const char16_t* Path() const { return path_; }
  static std::span<const GTokenRow> Rows();

 private:
  // The driver's paper of a tree code: through the form it names, else the code itself.
  int16_t DriverPaper(int16_t code);

  int32_t attribute_;
  const char16_t* path_;
};

// A choice with a plain token table that brings further features along for some of its codes.
class GChoiceTranslator : public GConfigTranslator {
 public:
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
  const GTableTranslatorSpec& Spec() const { return spec_; }

 protected:
  GChoiceTranslator(GConfigExchangeLibrary* library, GDriverContext* context, const GTableTranslatorSpec& spec,
                    int16_t followingCode);
  // The translators of the features that come with the choice's code, in their order.
  virtual std::vector<std::unique_ptr<GConfigTranslator>> Following() = 0;

 private:
  const GTableTranslatorSpec& spec_;
  int16_t followingCode_;
};

// "printing/UseDiffFirstPageChoice" (264): a different first page brings the other sheets' media type
// and source and the back-cover choice along.
class GUseDiffFirstPageChoiceTranslator : public GChoiceTranslator {
 public:
  GUseDiffFirstPageChoiceTranslator(GConfigExchangeLibrary* library, GDriverContext* context);
  static const GTableTranslatorSpec& TableSpec();

 protected:
  std::vector<std::unique_ptr<GConfigTranslator>> Following() override;
};

// "printing/UseDiffFirstPageChoice/BackCoverChoice" (920): a back cover from another source brings its
// media type and source along.
class GBackCoverChoiceTranslator : public GChoiceTranslator {
 public:
  GBackCoverChoiceTranslator(GConfigExchangeLibrary* library, GDriverContext* context);
  static const GTableTranslatorSpec& TableSpec();

 protected:
  std::vector<std::unique_ptr<GConfigTranslator>> Following() override;
};

// "printing/FitToOtherSizeChoice" (270): fitting to another size brings the target size along.
class GFitToOtherSizeChoiceTranslator : public GChoiceTranslator {
 public:
  GFitToOtherSizeChoiceTranslator(GConfigExchangeLibrary* library, GDriverContext* context);
  static const GTableTranslatorSpec& TableSpec();

 protected:
  std::vector<std::unique_ptr<GConfigTranslator>> Following() override;
};

// "physical/OptionalPaperSources": the part number of the installed optional input device (315, "None"
// for none), which also installs that device in the printer's model.
class GOptionalPaperSourcesTranslator : public GConfigTranslator {
 public:
  using GConfigTranslator::GConfigTranslator;
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
};

// "physical/Tray1" (974), which also selects the element set of the printer's own input (274).
class GTray1Translator : public GConfigTranslator {
 public:
  GTray1Translator(GConfigExchangeLibrary* library, GDriverContext* context);
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
  static const GTableTranslatorSpec& TableSpec();
};

// "physical/ScaleFromLargePaper" (915): "TRUE" or anything else.
class GScaleFromLargePaperTranslator : public GConfigTranslator {
 public:
  using GConfigTranslator::GConfigTranslator;
  int ConfigToSettings(GObject* settings, GAttributeComposite* changes) override;
  int SettingsToConfig(GObject* settings) override;
};

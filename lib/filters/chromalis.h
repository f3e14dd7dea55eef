#pragma once
// The colour options filter: applies the job's colour options (halftone, colour map, neutral greys, edge
// control, RGB and sRGB colour handling, chosen apart for text, graphics and photos). It reads the
// options once per document from the job settings' colour-options attribute and then either stamps each
// drawing with the halftone and colour map of its kind (option version 1) or puts one combined
// colour-options attribute on every page (option versions 3 and 4). The option version is data of the
// stored chain; version 0 keeps the filter out of every job.
#include <cstdint>
#include <string>

#include "core/object.h"
#include "printer/peripheral.h"

class GJobController;

class GChromalisFilter : public GPeripheral {
  DRV_PERSISTENT_CLASS(GChromalisFilter, GPeripheral, classid::kChromalisFilter)

 public:
  enum OptionVersion : int32_t { kOff = 0, kBasic = 1, kEnhanced = 3, kEnhancedSRGB = 4 };
  // The stored class version.
  static constexpr uint32_t kVersion = 3;
  // The code of an option that was not read or is absent, as it is held (sign-extended) and handed on.
  static constexpr int32_t kAbsent = -1;

  GChromalisFilter() = default;
  GChromalisFilter(std::string name, GState* defaultState, GObject* configuration, const int32_t& id,
                   int32_t optionVersion);
  // A copy has the option version and holds no document.
  GChromalisFilter(const GChromalisFilter& other) : GPeripheral(other), optionVersion_(other.optionVersion_) {}

  // Persisted: the chain-node part, the class version 3, then the option version as a 16-bit value; a
  // restore of another version leaves the option version at 0.
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class, chain-node part and option version.
  bool Equals(const GObject* other) const override;

  GCountedPtr Process(const GCountedPtr& command) override;
  void MergeStateAttribute(GState*) override {}
  void FlushStateChanges(int32_t) override {}
  uint32_t GetTransformFlags() override { return 0; }
  int16_t OnDocumentStart(GDocumentStart* command) override;
  int16_t OnDocumentEnd(GDocumentEnd* command) override;
  int16_t OnManualDuplexFirstHalf(GManualDuplexFirstHalf* command) override;
  int16_t OnJobAbort(GJobAbort* command) override;

  // Reads the options of the document from the job settings, once per document, as the printer model's
  // colour capability allows (0 or 1; any other value reads nothing).
  virtual void ReadColorOptions(GObject* settings);
  // Forgets the options read: every code is absent again. Answers 0.
  virtual int16_t ResetColorOptions();

  int32_t GetOptionVersion() const { return optionVersion_; }
  bool AreOptionsRead() const { return read_ != 0; }

 private:
  // Codes of one object kind.
  struct KindCodes {
    int32_t halftone = kAbsent;
    int32_t colorMap = kAbsent;
    int32_t enhancedHalftone = kAbsent;
    int32_t neutralGrays = kAbsent;
    int32_t srgb = kAbsent;
  };
  enum Kind { kText = 0, kGraphics = 1, kPhoto = 2, kKinds = 3 };

  // Version 1: the kind's halftone and colour map on the drawing, unless it carries its own.
  void StampDrawing(GCommand* command, Kind kind);
  // Versions 3 and 4: the combined options on the page start.
  void StampPage(GCommand* command);

  GJobController* job_ = nullptr;
  int32_t optionVersion_ = kOff;
  int32_t read_ = 0;
  KindCodes codes_[kKinds];
  int32_t edgeControl_ = kAbsent;
  int32_t rgbColor_ = kAbsent;
};

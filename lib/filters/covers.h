#pragma once
// The cover filters: a blank sheet on other paper before the first page (front cover, 1218 with its tray
// 1214 and media type 1215) or after the last (back cover, 920: 1 on the first page's paper, 2 on the
// tray 921 and media type 973). A cover page is a page start and a page end with nothing between them;
// on a duplex job the cover gets a blank back side where the sheets ask for one. Neither holds pages.
#include <cstdint>
#include <string>

#include "printer/peripheral.h"

class GFrontCoverFilter : public GPeripheral {
  DRV_PERSISTENT_CLASS(GFrontCoverFilter, GPeripheral, classid::kFrontCoverFilter)

 public:
  GFrontCoverFilter() = default;
  GFrontCoverFilter(const GFrontCoverFilter&) = default;

  // Persisted: the chain-node part, then the class version 1.
  uint32_t StoreSize() const override { return GPeripheral::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  // A held page record (a booklet's sheet, released at once) is read back element by element, and what
  // Process answers for its page start cannot be written back into the record: where the job's first page
  // starts in one, the cover goes ahead of the record.
  GCountedPtr Submit(const GCountedPtr& command) override;
  GCountedPtr Process(const GCountedPtr& command) override;
  void MergeStateAttribute(GState*) override {}
  void FlushStateChanges(int32_t) override {}
  uint32_t GetTransformFlags() override { return 0; }
  int16_t OnDocumentStart(GDocumentStart* command) override;

  int16_t GetChoice() const { return choice_; }
  int16_t GetTray() const { return tray_; }
  const std::string& GetMediaType() const { return mediaType_; }

 private:
  // The cover sheet ahead of the page whose start has this state: its front, and its blank back on a
  // two-sided job.
  void AddCover(GCommand& list, GObject* pageState) const;

  uint32_t pages_ = 0;
  int16_t duplex_ = 0;
  int16_t choice_ = 0;
  int16_t tray_ = 0;
  std::string mediaType_;
};

class GBackCoverFilter : public GPeripheral {
  DRV_PERSISTENT_CLASS(GBackCoverFilter, GPeripheral, classid::kBackCoverFilter)

 public:
  enum Choice : int16_t { kNone = 0, kFirstPagePaper = 1, kOtherSource = 2 };

  GBackCoverFilter() = default;
  GBackCoverFilter(const GBackCoverFilter&) = default;

  // Persisted: the chain-node part, then the class version 1.
  uint32_t StoreSize() const override { return GPeripheral::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  GCountedPtr Process(const GCountedPtr& command) override;
  void MergeStateAttribute(GState*) override {}
  void FlushStateChanges(int32_t) override {}
  uint32_t GetTransformFlags() override { return 0; }
  int16_t OnDocumentStart(GDocumentStart* command) override;

  int16_t GetChoice() const { return choice_; }
  int16_t GetTray() const { return tray_; }
  const std::string& GetMediaType() const { return mediaType_; }
  uint32_t GetPageParity() const { return parity_; }

 private:
  GCountedPtr pageState_;
  uint32_t parity_ = 0;
  int16_t choice_ = kNone;
  int16_t duplex_ = 0;
  int16_t tray_ = 0;
  std::string mediaType_;
  int16_t lastMediaId_ = 0;
  int16_t lastSource_ = 0;
  std::string lastMediaType_;
  // The cover went out (with the first half of a manual-duplex document, or the document end).
  int32_t covered_ = 0;
  // The pages of the document seen so far, and how many of the first are the front cover's sheet (the
  // first page's paper is the page after them).
  uint32_t pagesSeen_ = 0;
  uint32_t frontCoverPages_ = 0;
};

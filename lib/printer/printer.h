#pragma once
// The printer node: the last node of the printing chain. It owns the job's output stream and two
// children, the job-language node (attribute id 106), which writes the job header and trailer, and the
// page-description back-end (attribute id 101), which turns drawing commands into the page language.
//
// The printer opens the stream at document start (or takes the channel the document start already
// records), fixes the order in which its children see each kind of command, plays every other command
// straight on the back-end's hook, and closes or aborts the stream at the end. It merges its own and its
// children's states into one current and one default state and hands both to every child, so that a
// state change merged once by the printer is seen by both children.
//
// A missing child is skipped. A page end or document end with no stream answers 1 or 601 without
// reaching for one.
#include <cstdint>
#include <string>

#include "printer/periphcomp.h"

// Result of a document start that finds no usable output channel (and of a document end without one).
constexpr int16_t kNoOutputChannel = 601;

class GPrinter : public GPeripheralComposite {
  DRV_PERSISTENT_CLASS(GPrinter, GPeripheralComposite, classid::kPrinter)

 public:
  static constexpr uint32_t kVersion = 1;
  static constexpr int32_t kDefaultPrinterMode = 2;

  GPrinter();
  explicit GPrinter(const int32_t& id);
  // The printer itself takes no add-ons: add-on list id 0, kind 6, mode 2.
  GPrinter(std::string name, GState* default_state, GObject* configuration, const int32_t& id);
  // A composite copy (the children shared) with the same mode and the same two child references.
  GPrinter(const GPrinter& other);
  GPrinter& operator=(const GPrinter&) = delete;
  ~GPrinter() override;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class, equal chain-node parts and equal printer mode.
  bool Equals(const GObject* other) const override;

  // Chain nodes only; a back-end first gets its name as attribute 373 in its current state.
  void AddChild(GObject* child) override;

  // The leaf form: merge the command's state once, then Process. The printer's own flush does nothing:
  // its children visit the shared state themselves.
  GCountedPtr Submit(const GCountedPtr& command) override;
  void FlushStateChanges(int32_t key) override;
  GCountedPtr Process(const GCountedPtr& command) override;

  // Rebuilds the merged configuration, finds the language children again, merges the own and the
  // children's states into new shared states and hands them to every child, then tells the listeners.
  void OnConfigurationChanged(GPeripheral* source) override;
  void FindLanguageChildren();

  int16_t OnDocumentStart(GDocumentStart* command) override;
  int16_t OnDocumentEnd(GDocumentEnd* command) override;
  int16_t OnPageEnd(GPageEnd* command) override;
  int16_t OnJobAbort(GJobAbort* command) override;
  int16_t OnManualDuplexFirstHalf(GManualDuplexFirstHalf*) override { return 0; }

  // Installs a copy (by its copy constructor) of a visited back-end or job-language node in place of the
  // child with the same attribute id (101 or 106), dropping that id from the current state too.
  int16_t ReplaceLanguageChild(const GPeripheral& visited, int32_t id);
  // A visiting PCL XL back-end replaces the page-description child.
  int16_t VisitOstrel(GPeripheral* node) override;
  // So does a visiting PCL 5e back-end.
  int16_t VisitPcl5e(GPeripheral* node) override;
  int16_t VisitPostScript(GPeripheral* node) override;

  int32_t GetPrinterMode() const { return mode_; }
  void SetPrinterMode(int32_t mode) { mode_ = mode; }
  bool IsPrinterModeOne() const { return mode_ == 1; }
  GPeripheral* GetJobLanguageChild() const { return job_language_; }
  GPeripheral* GetPageDescriptionChild() const { return page_description_; }

 private:
  GCountedPtr ProcessDocumentStart(GCountedPtr command, int32_t key);
  GCountedPtr ProcessDocumentEnd(GCountedPtr command, int32_t key);
  GCountedPtr ProcessJobAbort(GCountedPtr command);
  GCountedPtr ProcessPageEnd(GCountedPtr command, int32_t key);
  void RebuildConfiguration();
  void ShareStates();

  int32_t mode_ = kDefaultPrinterMode;
  GPeripheral* job_language_ = nullptr;
  GPeripheral* page_description_ = nullptr;
};

#pragma once
// The extension hook filters: chain nodes through which the driver extensions of the job add their own
// data around every page. GAAFilter1 loads the extensions at the document start and splices their
// job-level data around every page; GAAFilter2 splices their page-level data around every page, also
// inside pages that an earlier filter holds in record files, and finishes the extensions at the document
// end. Neither holds a command back. Without an extension manager every command passes unchanged.
//
// Neither stores anything: not even the chain-node part is written or read, and the stored size is 0.
#include <cstdint>

#include "printer/peripheral.h"

class GCommand;
class GDocumentStart;
class GExtensionManager;
class GJobController;

// What both hook filters share: the job and its extension manager, taken at every document start.
class GAAFilterBase : public GPeripheral {
 public:
  // Without a configuration of its own: it stores none, so the chain merges none of it either (a stored
  // chain then reads back to the same bytes).
  GAAFilterBase() { ConfigurationSlot().Reset(); }
  // A copy knows no job.
  GAAFilterBase(const GAAFilterBase& other) : GPeripheral(other) {}

  uint32_t StoreSize() const override { return 0; }
  void Store(GValueOutStream&) const override {}
  void Restore(GValueInStream&) override {}

  GCountedPtr Process(const GCountedPtr& command) override;
  void MergeStateAttribute(GState*) override {}
  uint32_t GetTransformFlags() override { return 0; }

  GJobController* GetJob() const { return job_; }
  GExtensionManager* GetManager() const { return manager_; }

 protected:
  // 0 for job-level data, 1 for page-level data.
  virtual bool PageLevel() const = 0;
  // Calls on the manager at the document start and end (the manager is there).
  virtual void StartDocument(GDocumentStart*) {}
  virtual void EndDocument(GCommand*) {}

 private:
  GJobController* job_ = nullptr;
  GExtensionManager* manager_ = nullptr;
};

class GAAFilter1 : public GAAFilterBase {
  DRV_PERSISTENT_CLASS(GAAFilter1, GPeripheral, classid::kAAFilter1)

 public:
  GAAFilter1() = default;
  GAAFilter1(const GAAFilter1& other) = default;

 protected:
  bool PageLevel() const override { return false; }
  void StartDocument(GDocumentStart* command) override;
};

class GAAFilter2 : public GAAFilterBase {
  DRV_PERSISTENT_CLASS(GAAFilter2, GPeripheral, classid::kAAFilter2)

 public:
  GAAFilter2() = default;
  GAAFilter2(const GAAFilter2& other) = default;

  // Lists are taken apart element by element; a page held in a record file has its page start, page end
  // and document end processed and written back in their places; the document and page commands are
  // processed; anything else passes untouched, and no state is merged or flushed.
  GCountedPtr Submit(const GCountedPtr& command) override;

 protected:
  bool PageLevel() const override { return true; }
  void EndDocument(GCommand* command) override;

 private:
  void ProcessHeldPage(GCommand& page);
};

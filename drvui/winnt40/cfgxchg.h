#pragma once
// The configuration exchange: imports the outside configuration tree of cfgxchg32 into the settings (one
// translator per feature), exports the driver's defaults into the library's factory subtrees, records the
// outcome in printer data and keeps the settings an import changed as the administrator's Quick Set.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cfgxlib.h"
#include "core/object.h"

class GAttributeComposite;
class GDriverContext;

class GConfigExchange {
 public:
  // `libraryPath` names the library file; empty: cfgxchg32.dll of the driver folder.
  GConfigExchange(GObject* settings, GDriverContext* context, const std::u16string& libraryPath = {});
  ~GConfigExchange();
  GConfigExchange(const GConfigExchange&) = delete;
  GConfigExchange& operator=(const GConfigExchange&) = delete;

  virtual int ImportPhysical();
  virtual int ImportPrinting();
  // Inside the library's open export: hands it the values the translators of the subtree's features made
  // (RecordExports).
  virtual int ExportTree(const std::u16string& path);
  // 1 when the configuration was taken over.
  virtual int Import(const std::u16string& printerName, int mode) = 0;
  virtual bool IsStale();
  virtual void SetPrinterName(const std::u16string& name);
  virtual bool SkipPhysicalImport();
  virtual int SaveAdminQuickset(GAttributeComposite* changes);

  // 1 when both factory subtrees were written.
  int ExportFactoryDefaults(const std::u16string& printerName);
  // Why the last export did not reach the configuration tree (the library could not read or write it):
  // the library's last error; ERROR_SUCCESS when it did, or when there was nothing to export.
  DWORD ExportError() const { return exportError_; }
  // After a printing import that changed something: the custom quality preset or the resolution follow
  // the imported quality (change entries in the change list).
  void FixUpPrintQuality();
  void StoreCustomQuality();

  GConfigExchangeLibrary& Library() { return *library_; }
  GObject* Settings() const { return settings_; }
  GDriverContext* Context() const { return context_; }
  GAttributeComposite* Changes() const { return changes_.get(); }
  // The printer name handed to the library and the three forms SetPrinterName derives.
  const std::u16string& LibraryPrinterName() const { return printerName_; }
  const std::u16string& FullName() const { return fullName_; }
  const std::u16string& PlainName() const { return plainName_; }
  const std::u16string& CommaName() const { return commaName_; }
  // The features of the tree that the last import did not take, each with why (the words of cfgxchg::),
  // in the order read; and as the printer-data value kNotTakenValue holds them, a "path=why" line each.
  const std::vector<std::pair<std::u16string, std::u16string>>& NotTaken() const { return notTaken_; }
  std::u16string NotTakenText() const;
  // The features whose values the last import read, as the printer-data value kReadValue holds them: a
  // path a line, in path order.
  std::u16string ReadText() const;
  bool PrintingChanged() const { return printingChanged_; }
  bool PhysicalChanged() const { return physicalChanged_; }

 protected:
  // Runs the translators of every feature of a subtree: the number that changed something.
  // With `model`, the printer model's translator runs first.
  int ImportSubtree(const char16_t* subtree, bool model = false);
  // The library's notes of features read whose values were not taken, joined to the features not taken.
  void TakeValueNotes();
  // Writes "RVXLastUpdate": today when an import changed something, "ERROR" when it changed nothing.
  void StampLastUpdate(int result);
  void AttachCallback();
  // The values every translator's export makes of the settings, by feature name, made before the
  // library's export opens: the translators run driver code (a paper size reads the printer's forms), and
  // none runs under the library's lock.
  void RecordExports();
  void HandOver(const std::vector<std::pair<std::u16string, std::u16string>>& values);

  GObject* settings_;
  std::u16string printerName_;
  int mode_ = 0;
  std::unique_ptr<GConfigExchangeLibrary> library_;
  std::u16string fullName_;
  std::u16string plainName_;
  std::u16string commaName_;
  GDriverContext* context_;
  bool printingChanged_ = false;
  bool physicalChanged_ = false;
  std::unique_ptr<GAttributeComposite> changes_;
  HMODULE callbackModule_ = nullptr;
  DWORD exportError_ = 0;
  std::vector<std::pair<std::u16string, std::u16string>> notTaken_;
  std::vector<std::pair<std::u16string, std::u16string>> bundleExports_;
  std::map<std::u16string, std::vector<std::pair<std::u16string, std::u16string>>> exports_;
};

class GConfigExchangeUI : public GConfigExchange {
 public:
  using GConfigExchange::GConfigExchange;
  int Import(const std::u16string& printerName, int mode) override;
};

// Today as the update stamps of printer data write it (month/ day/ year); empty when the clock cannot be
// read.
std::u16string LastUpdateDateText();

// The media-name help the library calls back (exported as RVXHELPER): translates the media type (261)
// between the tree's "printing/MediaType" and the settings. 1 on success, else 0.
int16_t ConfigExchangeHelper(GConfigCallbackRequest* request);

// The media key of the settings and the token of the configuration tree, row by row.
struct GMediaExchangeRow {
  const char* key;
  const char16_t* token;
};
std::span<const GMediaExchangeRow> MediaExchangeRows();

#pragma once
// Registers, while it lives, the classes of the layers up to the PCL XL back-end's in the graphics
// library's order, then any further lists given; unregisters them in reverse.
#include <initializer_list>
#include <span>
#include <vector>

#include "core/attrclasses.h"
#include "core/coloropt.h"
#include "core/dynlib.h"
#include "core/object.h"
#include "core/recstore.h"
#include "filters/filterclasses.h"
#include "fonts/fontclasses.h"
#include "graphics/cmdclasses.h"
#include "graphics/gfxclasses.h"
#include "pclxl/ostrel.h"
#include "printer/chainclasses.h"
#include "printer/fontlist.h"
#include "runtime/paperclasses.h"

namespace xltest {

class GLayerClasses {
 public:
  explicit GLayerClasses(std::initializer_list<std::span<const GClassEntry>> more = {})
      : lists_{CoreClassEntries(),    SettingsClassEntries(),       ColorOptionClassEntries(),
               RecordStoreClassEntries(), GraphicsClassEntries(),   GraphicsLibraryClassEntries(),
               CommandClassEntries(), ChainClassEntries(),          DeviceFontClassEntries(),
               FilterClassEntries(),  PaperClassEntries(),          LibraryHolderClassEntries(),
               FontClassEntries(),    PclXlClassEntries(),          GraphicsLibraryCommandEntries()} {
    lists_.insert(lists_.end(), more.begin(), more.end());
    for (const auto& list : lists_) GClassFactory::Register(list);
  }
  ~GLayerClasses() {
    for (auto it = lists_.rbegin(); it != lists_.rend(); ++it) GClassFactory::Unregister(*it);
  }
  GLayerClasses(const GLayerClasses&) = delete;
  GLayerClasses& operator=(const GLayerClasses&) = delete;

 private:
  std::vector<std::span<const GClassEntry>> lists_;
};

}  // namespace xltest

/*
 * Builds the ordered set of class lists for one driver library and feeds it to the class factory.
 * Registering and unregistering both rebuild that set from the same function, so they must be
 * called with the same library value to cover the same classes.
 */
#include "classes.h"

#include "core/attrclasses.h"
#include "core/coloropt.h"
#include "core/dynlib.h"
#include "core/recstore.h"
#include "filters/filterclasses.h"
#include "fonts/fontclasses.h"
#include "graphics/cmdclasses.h"
#include "graphics/gfxclasses.h"
#include "pclxl/ostrel.h"
#include "pdl/pcl5e.h"
#include "pdl/postscript.h"
#include "printer/chainclasses.h"
#include "printer/fontlist.h"
#include "runtime/paperclasses.h"

std::vector<std::span<const GClassEntry>> SharedClassLists(DriverLibrary library) {
  std::vector<std::span<const GClassEntry>> lists = {
      CoreClassEntries(), SettingsClassEntries(), ColorOptionClassEntries(), RecordStoreClassEntries(),
      GraphicsClassEntries(), CommandClassEntries(), ChainClassEntries(), DeviceFontClassEntries(),
      FilterClassEntries(), PaperClassEntries(), LibraryHolderClassEntries(), FontClassEntries(),
      PclXlClassEntries(), Pcl5eClassEntries(), PostScriptClassEntries(),
  };
  if (library == DriverLibrary::Graphics) {
    // Index 5 lies just after the GraphicsClassEntries list (index 4), so these entries register
    // ahead of the command classes and win any id they share with later lists.
    lists.insert(lists.begin() + 5, GraphicsLibraryClassEntries());
    lists.push_back(GraphicsLibraryCommandEntries());
  }
  if (library == DriverLibrary::UserInterface) lists.push_back(UserInterfaceRecordEntries());
  return lists;
}

void RegisterSharedClasses(DriverLibrary library) {
  for (const auto& list : SharedClassLists(library)) GClassFactory::Register(list);
}

void UnregisterSharedClasses(DriverLibrary library) {
  auto lists = SharedClassLists(library);
  // Walks backwards, so the list registered last is withdrawn first.
  for (auto it = lists.rbegin(); it != lists.rend(); ++it) GClassFactory::Unregister(*it);
}

// How an output-language device reaches the job that issued a document. The job is known to the device
// as the document start's originator; the job controller behind it is handed to the providers, and the
// driver context is found on the same object.
#include "core/provider.h"
#include "graphics/jobcmd.h"
#include "pclxl/oldevice.h"
#include "printer/jobctl.h"
#include "runtime/drvctx.h"

GDriverContext* GetJobDriverContext(MJobOriginator* originator) {
  return dynamic_cast<GDriverContext*>(originator);
}

GOutputStream* CreateJobChannel(MJobOriginator* originator, const std::u16string& port_name) {
  // The providers are asked without request bits.
  return GetProviderRegistry().CreateChannel(originator != nullptr ? originator->GetJobController() : nullptr,
                                             port_name, 0);
}

int MapJobSettingThroughTable(MJobOriginator* originator, GObject* configuration) {
  GJobController* controller = originator != nullptr ? originator->GetJobController() : nullptr;
  return controller != nullptr && configuration != nullptr ? controller->MapSettingThroughTable(*configuration) : 0;
}

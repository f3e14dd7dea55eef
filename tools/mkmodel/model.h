#pragma once
// The printer model of the Trevan 5150 (and its variants 5150dt and 5150dtn), built from the driver's own
// classes. mkmodel stores it as the driver data file; the driver restores it when it makes a context.
//
// The stored object is a composite of four parts:
//   353  the chain root: a peripheral composite whose last child is the printer node 76; the printer
//        node's configuration is the printer settings, its default state the document and page defaults;
//   191  paper mappings: media id -> paper code of the DEVMODE;
//   84   OS tray map: tray id -> bin code of the DEVMODE;
//   194  resource mappings: media-type id -> source code of the DEVMODE.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/object.h"

class GAttribute;
class GAttributeComposite;
class GConfiguration;
class MAssociationList;
class GResourceMappingList;
class GPeripheralComposite;
class GState;

namespace model {

// The whole driver data file's object.
std::unique_ptr<GObject> BuildDriverData();
// The same model with the PCL 5e back-end in place of the PCL XL one (pcl5.cpp); none when the model
// has no printer node.
std::unique_ptr<GObject> BuildPcl5eDriverData();
// The same model with the PostScript back-end (ps.cpp); none when the model has no printer node.
std::unique_ptr<GObject> BuildPostScriptDriverData();

// The parts, each new and owned by the caller.
GObject* BuildChainRoot();
GResourceMappingList* BuildPaperMappings();
GResourceMappingList* BuildOSTrayMap();
GResourceMappingList* BuildResourceMappings();

// Adds the printer node's children: the page-description back-end (101).
void AddPrinterChildren(GPeripheralComposite& printer);

// The printer node's configuration (the printer settings) and its default state (243 with the document
// defaults 246 and the page defaults 256).
GConfiguration* BuildPrinterSettings();
GState* BuildPrinterDefaultState();
// The template of the job settings (359), copied into every new job's settings.
GState* BuildJobSettingsTemplate();
// The printer model entries (369): one per variant.
GAttributeComposite* BuildVariants();

// Paper: the media pools 189 (the printer's margins) and 195 (margin emulation), and the list of the
// media ids that the printer knows (192).
GAttribute* BuildMediaPool(int32_t id);
GAttributeComposite* BuildPaperIdList();
// The document's default media (Letter at 600 dpi), the paper-handling devices (90) and the form-to-tray
// database (510, no tray assigned).
GAttribute* BuildDefaultMedia();
GAttributeComposite* BuildPaperHandlingDevices();
GAttribute* BuildFormToTrayDatabase();
// The media ids of the standard sizes that have a paper code, with their paper codes, in model order.
struct PaperCode {
  int16_t mediaId;
  int16_t paperCode;
  int32_t nameResource;
};
const PaperCode* PaperCodes(size_t* count);

// The tray-1 media table (906): tray-1 media key (907) -> the printer's text for it. The printer settings
// and the PJL node's configuration each hold one, so that the copy-page filter and the job header agree.
MAssociationList* BuildTray1MediaNames();
// The tray-1 media key whose copies the driver makes, page by page.
inline constexpr int16_t kDriverCopiesTray1Key = 1;

}  // namespace model

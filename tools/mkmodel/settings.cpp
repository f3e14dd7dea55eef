// The printer settings of the Trevan 5150, its document and page defaults, and the template of every
// job's settings. Each setting carries its attribute id and a comment; where the driver fixes no value,
// the comment says that the value is this model's choice for an office colour inkjet.
#include "build.h"
#include "core/coloropt.h"
#include "core/enumattr.h"
#include "model.h"

namespace model {
namespace {

// ---- resolutions --------------------------------------------------------------------------------------

// One entry of the resolution list: x dpi (323), y dpi (324), resolution mode (325: 1 normal, 2 photo),
// the DEVMODE print-quality code (902) and the halftone key (911).
GAttributeComposite* Resolution(int16_t x, int16_t y, int16_t mode, int16_t quality, int16_t halftone) {
  return Group(0, {Value(323, x), Value(324, y), Value(325, mode), Value(902, quality), Value(911, halftone)});
}

// The resolution list (206). The position counts: the DEVMODE's quality codes -4 (high) to -1 (draft)
// take the entries 1 to 4. Best is 1200 dpi, then 600 dpi photo mode, normal 600 dpi and draft 300 dpi.
GAttributeComposite* Resolutions() {
  return Group(206, {
                        Resolution(1200, 1200, 1, -4, 0),
                        Resolution(600, 600, 2, -3, 0),
                        Resolution(600, 600, 1, -2, 0),
                        Resolution(300, 300, 1, -1, 0),
                    });
}

// ---- colour -------------------------------------------------------------------------------------------

// The colour-option code tables: option code -> the byte the printer takes. The codes are the driver's;
// the bytes are this model's numbering of the printer's own choices (1, 2, 3 in the order of the codes).
MAssociationList* HalftoneTable() {
  return CodeTable(533, {
                            {40, 1}, {41, 1}, {42, 2},  // text: detail, enhanced detail, smooth
                            {50, 1}, {51, 1}, {52, 2},  // graphics
                            {61, 2}, {62, 1},           // photo: smooth, detail
                        });
}
MAssociationList* ColorMapTable() {
  return CodeTable(537, {
                            {15, 1}, {16, 2},  // text: vivid, screen match
                            {21, 1}, {22, 2},  // graphics
                            {31, 1}, {32, 2},  // photo
                        });
}
MAssociationList* NeutralGraysTable() {
  return CodeTable(543, {
                            {70, 1}, {71, 2},  // text: black only, process black
                            {80, 1}, {81, 2},  // graphics
                            {90, 1}, {91, 2},  // photo
                        });
}
MAssociationList* EdgeControlTable() {
  return CodeTable(545, {{93, 0}, {94, 1}, {95, 2}, {96, 3}});  // off, light, normal, maximum
}
MAssociationList* RGBTable() {
  return CodeTable(552, {
                            {98, 1}, {99, 2},                      // RGB colour: device, sRGB
                            {100, 1}, {101, 2}, {102, 3},          // text sRGB: default, photo, vivid
                            {103, 1}, {104, 2}, {105, 3},          // graphics sRGB
                            {106, 1}, {107, 2}, {108, 3},          // photo sRGB
                        });
}

// ---- paper handling -----------------------------------------------------------------------------------

// Media-type names (193): media-type id -> name. The ids are those of the paper-type table; the names
// are what the DEVMODE's media-type fields carry.
MAssociationList* MediaTypes() {
  return NameTable(193, {
                            {2500, "Plain"},
                            {2512, "Letterhead"},
                            {2513, "ThickPlain"},
                            {2516, "ThickPhoto"},
                            {2519, "Transparency"},
                            {2520, "InkjetPaper"},
                            {2521, "PhotoPaper"},
                            {2522, "BrochPaper"},
                        });
}

// ---- watermarks ---------------------------------------------------------------------------------------

// One watermark of the shared list: name (384), font (386), size in points (390), style (388: 0 plain,
// 1 bold) and its number (1112: 0 none, 1 confidential, 2 draft, 3 sample).
GAttributeComposite* Watermark(const char* name, int16_t size, int16_t style, int16_t number) {
  return Group(0, {Text(384, name), Text(386, "Arial"), Value(390, size), Value(388, style), Value(1112, number)});
}

}  // namespace

// ---- printer settings ---------------------------------------------------------------------------------

GConfiguration* BuildPrinterSettings() {
  auto* settings = new GConfiguration(198);
  // Printer-level settings come first: lookups search depth first, and the job-settings template at the
  // end holds some of the same ids with job meanings.
  settings->AddChild(Group(228, {
                                    // installed options
                                    BuildPaperHandlingDevices(),  // 90: trays and bins
                                    Value(201, 96),  // installed memory in MB (the base 96 MB)
                                    Value(202, 0),   // driver work-space value the back-end takes
                                    Value(204, 0),   // duplex unit installed (from the physical settings)
                                    Value(226, 0),   // set from physical flag 239
                                    Value(231, 1),   // the printer collates copies
                                    Value(441, 0),   // physical option 441 (none on this printer)
                                    Value(976, 0),   // physical option 976 (none on this printer)
                                    Value(1011, 0),  // physical option 918 (none on this printer)
                                }));
  settings->AddChild(BuildMediaPool(189));  // media: every size at each rotation and resolution
  settings->AddChild(BuildMediaPool(195));  // the same media under margin emulation
  settings->AddChild(BuildPaperIdList());  // 192: media ids the printer takes
  // 188: sizes the duplex unit turns (no manual-duplex pass for them)
  settings->AddChild(ValueList(188, {1, 6, 17, 21, 22, 23, 39, 40}));
  settings->AddChild(MediaTypes());                     // 193
  settings->AddChild(Range(199, 1, 999, 1, 1));         // copies: 1 to 999
  settings->AddChild(Range(203, 0, 2, 1, 0));           // duplex: 0 off, 1 short edge, 2 long edge
  {
    // 205: orientation angles the printer offers
    auto* angles = new GEnumAttribute(205);
    for (int16_t angle : {0, 90, 180, 270}) angles->AddChild(Value(265, angle));
    settings->AddChild(angles);
  }
  settings->AddChild(Resolutions());  // 206
  // 112: capability records; no capability bit is set for this printer: it neither scales pages itself
  // nor takes data past the driver in another language (12 bits each, all clear).
  {
    auto* capabilities = new MPersistentComposite(112);  // capability records are not attributes
    for (int32_t record : {113, 120, 135, 136, 565}) capabilities->AddChild(new GCapabilities(record, 12));
    settings->AddChild(capabilities);
  }
  settings->AddChild(Value(245, 1));    // manual duplex allowed (the plain 5150 has no duplex unit)
  settings->AddChild(Value(294, 1));    // colour printing
  settings->AddChild(Value(298, 0));    // colour matching by the system: off
  settings->AddChild(Value(311, 0));    // no stacker
  settings->AddChild(Value(339, 1));    // colour capability: a colour printer
  settings->AddChild(Value(350, 0));    // ICM method: none
  settings->AddChild(Value(351, 0));    // ICM intent: pictures
  settings->AddChild(BuildVariants());  // 369
  settings->AddChild(Group(375, {
                                    // preset template: the settings a preset keeps
                                    Text(376, ""),     // preset name
                                    Value(260, 1),     // paper
                                    Value(265, 0),     // orientation
                                    Value(253, 0),     // duplex
                                    Value(291, 1),     // copies
                                }));
  settings->AddChild(Text(401, "t5150res.dll"));  // resource module of the model's strings and pictures
  settings->AddChild(Value(501, 1250));           // horizontal margin, 1/10000 in (1/8 in)
  settings->AddChild(Value(502, 1250));           // vertical margin, 1/10000 in (1/8 in)
  settings->AddChild(Group(331, {
                                    // device margins, 1/10000 in: 1/8 in on every side
                                    Value(332, 1250),  // left
                                    Value(333, 1250),  // top
                                    Value(334, 1250),  // right
                                    Value(335, 1250),  // bottom
                                }));
  settings->AddChild(Text(560, "PCL XL"));  // page language of the pass-through check
  settings->AddChild(Value(561, 2));        // PCL XL protocol class 2 ...
  settings->AddChild(Value(562, 0));        // ... revision 0
  settings->AddChild(Value(915, 0));        // custom sizes are checked against the printer's limits
  settings->AddChild(Value(929, 0));        // portrait is angle 0, landscape 90
  // 950: device options that outside components leave in printer data: setting id -> value name
  {
    auto* options = new MAssociationList(950);
    for (auto [id, name] : {std::pair<int16_t, const char*>{925, "InstalledMemory"},
                            {308, "DuplexUnit"},
                            {315, "InputAccessory"}}) {
      options->AddChild(new MPersistentAssociation(Value(0, id), Text(0, name), 0));
    }
    settings->AddChild(options);
  }
  settings->AddChild(Value(958, 0));    // double-byte code page (set from the system's OEM code page)
  settings->AddChild(Value(984, 1));    // driver extensions allowed
  settings->AddChild(Value(1010, 0));   // manual-duplex PJL line not written yet
  settings->AddChild(Value(1115, 0));   // pass-through only when printer data "PassThrough" is 1
  settings->AddChild(Value(1122, 1));   // the model name picks the variant ("... PCL 6" -> entry of 369)
  // 1132: names the driver refuses for user entries (media types the duplex unit does not take)
  settings->AddChild(TextList(1132, {"Transparency", "ThickPhoto", "PhotoPaper"}));
  settings->AddChild(HalftoneTable());       // 533
  settings->AddChild(ColorMapTable());       // 537
  settings->AddChild(NeutralGraysTable());   // 543
  settings->AddChild(EdgeControlTable());    // 545
  settings->AddChild(RGBTable());            // 552
  settings->AddChild(BuildJobSettingsTemplate());  // 359, last
  return settings;
}

// ---- document and page defaults -----------------------------------------------------------------------

GState* BuildPrinterDefaultState() {
  GState* document = State(246, {
                                    BuildDefaultMedia(),  // 259: Letter (the job's paper replaces it)
                                    Value(265, 0),   // orientation: portrait
                                    Group(249, {
                                                   // resolution: normal 600 dpi
                                                   Value(323, 600),  // x dpi
                                                   Value(324, 600),  // y dpi
                                                   Value(325, 1),    // mode: normal
                                                   Value(902, -2),   // DEVMODE quality code (medium)
                                                   Value(911, 0),    // halftone key
                                               }),
                                    Value(253, 0),   // duplex: off
                                    Value(247, 1),   // copies the printer makes
                                    Value(248, 1),   // output bin: the face-down tray
                                    Value(250, -1),  // resolution enhancement: no PJL line (inkjet)
                                    Value(252, 0),   // ink saving: off
                                    Value(269, 100),  // scale: 100 %
                                    Value(270, 0),   // fit to size: off
                                    Value(271, 0),   // fit-to-size companion flag
                                    Value(272, 1),   // fit-to-size target: Letter
                                    Value(279, 0),   // booklet: off
                                    Value(280, 1),   // booklet paper: Letter
                                    Text(261, "Plain"),  // media type of the first sheet
                                    Value(579, 1),   // PJL header and trailer: on
                                    Value(901, 0),   // PJL print quality: NORMAL
                                    Value(1027, 0),  // UTF-8 job names: off
                                    Text(956, "QX Trevan 5150"),  // model name in the PJL comment
                                    Text(975, ""),   // user name (filled at document start)
                                    Text(1031, ""),  // job name (filled at document start)
                                    Text(1032, "Untitled"),  // job name of a document without one
                                });
  GState* page = State(256, {
                                Value(258, 19),  // paper source: automatic selection
                                Value(257, 1),   // copies the driver makes
                            });
  return State(243, {document, page});
}

// ---- job settings template ----------------------------------------------------------------------------

GState* BuildJobSettingsTemplate() {
  return State(
      359,
      {
          Group(329, {
                         // page layout
                         Value(266, 1),  // pages per sheet
                         Value(267, 0),  // page borders: off
                         Value(268, 0),  // page order: right, then down
                     }),
          Group(364, {
                         // printing document
                         Value(291, 1),  // copies
                         Value(292, 0),  // collate: off
                         Value(255, 1),  // render mode: vector
                         Value(405, 0),  // raster compression: automatic (by the port the job goes to)
                         Value(264, 0),  // different first page: off
                         Value(296, 0),  // print colour as grey: off
                         Value(585, 0),  // text as black: off
                         // colour options: the printer's defaults for text, graphics and photos
                         new GChromalisEnhancedAttributeVer2(kColorOptionsKey),
                         Group(379, {
                                        // current watermark: none
                                        Value(380, 0),   // look the name up in the shared list
                                        Text(381, ""),   // name
                                        Value(382, 2),   // pages: none
                                    }),
                     }),
          State(365, {
                         // physical settings (the installed options), a printer-wide store
                         Value(927, 8001),   // printer model: QX Trevan 5150
                         Value(925, 96),     // memory in MB
                         Value(308, 0),      // duplex unit: not installed
                         Value(245, 1),      // manual duplex: allowed
                         Text(315, ""),      // optional input accessory: none
                         Text(316, ""),      // optional output accessory: none
                         Value(307, 1100),   // driver work space
                         Value(310, 1),      // the printer collates and makes copies
                         Value(451, 1),      // ... copies included
                         Value(311, 0),      // no stacker
                         Value(239, 0),      // physical flag 239: off
                         Value(275, 0),      // envelope feeder: not installed
                         Value(441, 0),      // physical option 441
                         Value(915, 0),      // scale from large paper: off
                         Value(976, 0),      // physical option 976
                         Value(918, 0),      // physical option 918
                         Value(317, 0),      // physical value the back-end takes
                         Value(197, 0),      // physical values compared with the snapshot
                         Value(520, 0),
                         Value(1203, 0),
                         Value(1205, 0),
                         Value(1240, 0),     // letterhead handling: off
                         BuildFormToTrayDatabase(),  // 510: forms assigned to trays (none)
                     }),
          State(366, {
                         // shared user-interface data, a printer-wide store
                         Value(940, 0),  // compact settings: off (the defaults fit the DEVMODE)
                         Group(378, {
                                        // the shared watermark list
                                        Watermark("Confidential", 90, 1, 1),
                                        Watermark("Draft", 220, 1, 2),
                                        Watermark("SAMPLE", 140, 1, 3),
                                    }),
                     }),
          Group(367, {Group(997, {})}),  // extension settings: none
          State(368, {Group(987, {})}),  // registered extensions, a printer-wide store: none
          Group(283, {}),                // user-interface state, kept out of the DEVMODE
          Group(276, {}),                // custom paper sizes (refreshed from the spooler's forms)
          Group(701, {}),                // the job's added entries: none
          Value(711, 0),                 // margin emulation: off
          Value(713, 0),                 // symmetrical margins: off
          Value(983, 0),                 // symmetrical margins with duplex: off
      });
}

// ---- variants -----------------------------------------------------------------------------------------

namespace {

// One printer model entry: its name string (927), name (370), the physical settings that selecting it
// merges into the job settings (360 > 365), and the same values for the configuration page.
GAttributeComposite* Variant(int16_t nameString, const char* name, int16_t memory, int16_t duplexUnit,
                             int16_t manualDuplex, const char* inputAccessory) {
  return Group(0, {
                      Value(927, nameString),
                      Text(370, name),
                      State(360, {State(365, {Value(927, nameString), Value(925, memory), Value(308, duplexUnit),
                                              Value(245, manualDuplex), Text(315, inputAccessory)})}),
                      Value(925, memory),
                      Value(308, duplexUnit),
                      Value(245, manualDuplex),
                      Text(315, inputAccessory),
                  });
}

}  // namespace

GAttributeComposite* BuildVariants() {
  return Group(369, {
                        // 5150: base memory, no duplex unit (manual duplex), the first tray only
                        Variant(8001, "QX Trevan 5150", 96, 0, 1, ""),
                        // 5150dt: duplex unit and the 250-sheet second tray (K4710B)
                        Variant(8002, "QX Trevan 5150dt", 96, 1, 0, "K4710B"),
                        // 5150dtn: as the dt with the network card, which brings 160 MB
                        Variant(8003, "QX Trevan 5150dtn", 160, 1, 0, "K4710B"),
                    });
}

}  // namespace model

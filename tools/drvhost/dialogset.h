#pragma once
// What a print dialog sets, written into a DEVMODE: the public fields that an application's dialog fills
// in, and the choices that only the driver's settings carry (paper source, media type, pages per sheet).
// The devmode command writes them all, and a job printed without --devmode is printed with its DEVMODE.
#include <cstdint>
#include <optional>

#include "options.h"
#include "winplat/spooler.h"

class GObject;

namespace drvhost {

// The public fields of the options: paper, orientation, copies and duplex where the command line names
// them, collation, print quality and colour where chosen. Duplex is written against the orientation; the
// driver turns the quality code into the model's resolution and the colour choice into its grey setting
// as it does for any application's DEVMODE.
void SetDialogFields(DEVMODEW& pub, const Options& options);

// The dialog's choices that only the settings carry, where chosen: the paper source and the media type
// (of the first and of the other sheets), pages per sheet and the Paper page's print quality of the
// quality code.
void ApplyDialogSettings(GObject* settings, const Options& options);

// The Paper page's print quality (Best 1, Normal 0, Fast -2) that a DEVMODE print-quality code stands for:
// draft is Fast, low the model's default Normal, medium and high Best; none for another code.
std::optional<int16_t> SheetQualityOf(int16_t code);

// Whether the options name one of the choices ApplyDialogSettings writes.
bool HasDialogSettings(const Options& options);

}  // namespace drvhost

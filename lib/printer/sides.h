#pragma once
// How a job's sheets take its pages: one side only, both sides turned by the duplex unit, or both sides in
// two halves by hand. Decided once, from the job's settings against its printer, for every node that
// reads two-sided printing (the job controller, the page filters, the back-ends): wherever two-sided
// printing is dropped, for whatever reason, the job is that of a one-sided job (devmode::MakeOneSided).
#include <cstdint>
#include <string_view>

class GDriverContext;
class GObject;

namespace jobsides {

enum class Sides { kOneSided, kDuplexUnit, kByHand };

// Whether a sheet of this paper type can be printed on both sides at all (by the unit or by hand):
// transparencies and films, the photo papers and labels cannot.
bool TypeTakesTwoSided(std::string_view mediaType);

// Whether every page group's paper type in the settings (the pages' media, and the type names of the
// first, the other and the last sheets and of the covers) takes two sides.
bool TypesTakeTwoSided(GObject* settings);

// How the job of these settings prints on the context's printer: a document state (its duplex, paper,
// page groups' paper types and straight paper path), or a settings tree of the job whose pages have no
// media yet (its paper size, fitted to where the job fits its pages, and its paper type). A job that asks
// for one side is one-sided. A printer without the installed-options item has no duplex unit.
Sides Decide(GObject* settings, GDriverContext* context);

// Why a job that asks for two sides prints one-sided (Decide): a page group's paper type (one never
// turned, one the duplex unit does not take beside no manual duplex, or the straight paper path), or the
// paper's size, which the duplex unit alone does not take. kNone where the job is not one-sided for its
// paper (it asks for one side, it prints on two, or the printer has neither means).
enum class OneSidedCause { kNone, kPaperType, kPaperSize };
OneSidedCause WhyOneSided(GObject* settings, GDriverContext* context);

// Whether the backs of a two-sided job hold anything: `pages` pages that one sheet side does not hold (a
// booklet's more than one page). Covers and the backs of a job that fits one side are blank. The manual
// duplex filter asks it of the document it prints, whose two sides it has already taken over.
bool BacksHoldPages(GObject* settings, uint32_t pages);

// Whether a job printed by hand has a second half for the user to put back: backs that hold pages
// (BacksHoldPages). A job printed otherwise has no second half.
bool HasSecondHalf(GObject* settings, GDriverContext* context, uint32_t pages);

}  // namespace jobsides

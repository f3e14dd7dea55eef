#pragma once
// How a job's sheets take its pages: one side only, both sides turned by the duplex unit, or both sides in
// two halves by hand. Decided once, from the job's settings against its printer, for every node that
// reads two-sided printing (the job controller, the page filters, the back-ends): wherever two-sided
// printing is dropped, for whatever reason, the job is that of a one-sided job.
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

// How the job of these settings (a document state: its duplex, paper, page groups' paper types and
// straight paper path) prints on the context's printer. A job that asks for one side is one-sided.
Sides Decide(GObject* settings, GDriverContext* context);

// Makes a two-sided job one-sided: no duplex, and, where the model reverses jobs by how their sheets
// stack (1116), the page order that the same choice has on a one-sided job (710 is read against the
// duplex setting: a two-sided job's "stacks in order" is a one-sided job's front to back). Nothing
// changes on a job that is one-sided already; true when something changed.
bool MakeOneSided(GObject* settings);

}  // namespace jobsides

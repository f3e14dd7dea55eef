#pragma once
// The small printer model of the runtime's fuzz harnesses: a printer node with its settings template and
// default state, and the paper and tray maps, enough for DEVMODEs and the settings to be made, stored and
// merged quickly (the generated model would make every input a hundred times slower).
#include <initializer_list>
#include <memory>

#include "core/assoc.h"
#include "core/attrclasses.h"
#include "core/attrib.h"
#include "core/compos.h"
#include "core/state.h"
#include "core/valattr.h"
#include "runtime/tests/attrbuild.h"

namespace fuzzmodel {

using attrbuild::C;
using attrbuild::Resolution;
using attrbuild::V;

inline std::unique_ptr<GObject> Model() {
  auto* defaults = C(359, {V(0, 265), V(1, 291), V(1, 258), C(249, {V(600, 323), V(600, 324), V(1, 325)}),
                           V(1, 294), V(0, 296), V(1, 298), V(1, 350), V(2, 351), V(0, 253), V(1, 292),
                           V(1, 260), V(0, 902), V(0, 911), V(0, 983), V(0, 713), new GStringAttribute("Plain", 261),
                           new GAttributeComposite(276), C<GState>(365, {V(1, 307)}),
                           C<GState>(366, {V(0, 940)}), C<GState>(368, {V(3, 1300)})});
  auto* printer = C(198, {V(1, 339), V(1, 231), new GRangeAttribute(1, 999, 1, 1, 199),
                          new GRangeAttribute(0, 2, 1, 0, 203), C(205, {V(0, 0), V(90, 0)}),
                          C(206, {Resolution(300, 300, 1), Resolution(600, 600, 1), Resolution(1200, 1200, 2)}),
                          C(903, {C(0, {V(1, 294), V(-4, 902), V(300, 323), V(300, 324), V(1, 325), V(1, 911)}),
                                  C(0, {V(-3, 902), V(600, 323), V(600, 324), V(1, 325), V(0, 911)})}),
                          V(1, 294), V(1, 298), V(1, 350), V(2, 351), V(1, 929), V(1, 915), defaults});
  auto model = std::make_unique<MPersistentComposite>(1);
  model->AddChild(C(353, {C(76, {printer, C<GState>(243, {C<GState>(246, {V(2, 259)})})})}));
  auto* papers = new GResourceMappingList(191);
  papers->AddUniqueKey(new GResourceMapping(1, 1, 1, 0));
  papers->AddUniqueKey(new GResourceMapping(2, 9, 23, 0));
  model->AddChild(papers);
  auto* trays = new GResourceMappingList(84);
  trays->AddUniqueKey(new GResourceMapping(1, 1, 1, 0));
  trays->AddUniqueKey(new GResourceMapping(2, 15, 7, 0));
  model->AddChild(trays);
  return model;
}

}  // namespace fuzzmodel

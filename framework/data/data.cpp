/*
 * Calls the registration functions of the data model's parts in turn, so that a single call makes
 * them known to the function registry. A new part joins the model by adding its call here.
 */
#include "framework/data/data.h"

#include "framework/data/address.h"
#include "framework/data/atoms.h"
#include "framework/data/counters.h"
#include "framework/data/datareactions.h"
#include "framework/data/domains.h"
#include "framework/data/elements.h"
#include "framework/data/subshells.h"
#include "framework/data/vdf.h"
#include "framework/data/vessels.h"

namespace zb {

void register_data_functions() {
  register_address_functions();
  register_atom_functions();
  register_counter_functions();
  register_vessel_functions();
  register_datareaction_functions();
  register_element_functions();
  register_domain_functions();
  register_subshell_functions();
  register_vdf_functions();
}

}  // namespace zb

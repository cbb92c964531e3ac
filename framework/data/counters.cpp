/*
 * Answers counter queries from the record of the active server. The query functions share one
 * reader and differ just in the slot they hand it, so the rule for a missing value is kept in one
 * place. They change no counter, and registration ties them to the names that scripts call.
 */
#include "framework/data/counters.h"

#include "framework/core/functions.h"
#include "framework/core/servers.h"
#include "framework/data/model.h"

namespace zb {

Value server_counter(int n) {
  const Value& c = field(active_server_record(), n);
  // Nil is what a read without an active server comes to, and it becomes 0. Another value is
  // returned as stored, with no check that it is a number.
  return c.is_nil() ? Value(0) : c;
}

Value ZB_AC(Args) { return server_counter(SRV_ATOMS); }
Value ZB_SC(Args) { return server_counter(SRV_SHELLS); }
Value ZB_SSC(Args) { return server_counter(SRV_SUBSHELLS); }
Value ZB_EC(Args) { return server_counter(SRV_ELECTRONS); }
Value ZB_VC(Args) { return server_counter(SRV_VESSELS); }
Value ZB_RC(Args) { return server_counter(SRV_REACTIONS); }
Value ZB_CC(Args) { return server_counter(SRV_CIRCUITS); }
Value ZB_BC(Args) { return server_counter(SRV_BRANCHES); }
Value ZB_RESC(Args) { return server_counter(SRV_RESISTANCES); }
Value ZB_VETOSC(Args) { return server_counter(SRV_VETOS); }
Value ZB_CHC(Args) { return server_counter(SRV_CHANNELS); }
Value ZB_CONC(Args) { return server_counter(SRV_CONNECTIONS); }

void register_counter_functions() {
  register_functions({{"ZB_AC", ZB_AC},
                      {"ZB_SC", ZB_SC},
                      {"ZB_SSC", ZB_SSC},
                      {"ZB_EC", ZB_EC},
                      {"ZB_VC", ZB_VC},
                      {"ZB_RC", ZB_RC},
                      {"ZB_CC", ZB_CC},
                      {"ZB_BC", ZB_BC},
                      {"ZB_RESC", ZB_RESC},
                      {"ZB_VETOSC", ZB_VETOSC},
                      {"ZB_CHC", ZB_CHC},
                      {"ZB_CONC", ZB_CONC}});
}

}  // namespace zb

// Channels: the record layout of ZB_CHANNELS, and the filing of data that arrives for the
// active server in the subshell of its input channel. Main thread only.
#pragma once
#include "framework/core/value.h"
#include "framework/data/address.h"

namespace zb {

// Slots of a ZB_CHANNELS record.
enum ChannelSlot : int {
  CH_SERVER = 1,    // server index
  CH_ID = 2,        // channel id (per server)
  CH_NAME = 3,      // channel name, as passed
  CH_TYPE = 4,      // "Input" or "Output"
  CH_ATOM = 5,      // atom name of the channel's subshell
  CH_SHELL = 6,     // shell name
  CH_SUBSHELL = 7,  // subshell name
};

// How arriving data finds its subshell: the test that picks the input channel by the name in
// the active server's input-channel slot, and the rule that resolves the channel's address.
struct ArrivalRule {
  NameTest channel;
  AddressRule address;
};

// The first complete channel record of the active server whose name passes `test` against
// `name`; nullptr when none does (or `name` is not a string).
const Value* find_channel(NameTest test, const Value& name);

// Appends a "DATA_BLOCK" electron holding `data` to the subshell of the active server's input
// channel: the first complete channel record of the active server whose name passes
// `rule.channel` against server slot 21, its address resolved by `rule.address`. Returns false,
// filing nothing, when there is no active server, no such channel or no such subshell.
bool store_data_block(const Value& data, const ArrivalRule& rule);

}  // namespace zb

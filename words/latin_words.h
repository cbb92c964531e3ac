// Latin text among Franco words that is kept as it stands: chat abbreviations and emoticons.
#pragma once

#include <cstddef>
#include <string_view>

namespace lomvar::words {

// True for a chat abbreviation written in Latin letters ("lol", "thx", "pls", "ok", "mdr"),
// given in lower case; none of them is a Franco spelling of an Arabic word.
bool is_chat_abbreviation(std::string_view lower_word);

// Length in bytes of an emoticon starting at byte `i` of `text` (":D", ":-)", ";P", "<3",
// "^^", ":'("), 0 when there is none. The emoticon must not run on into a letter or digit
// (":Dana" is no emoticon).
size_t emoticon_length(std::string_view text, size_t i);

}  // namespace lomvar::words

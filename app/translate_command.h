// MYTRANSLATE: the Translate command. Converts the Franco text of edit1 into Arabic in edit2.
#pragma once
#include "framework/core/value.h"

namespace lomvar {

// MYTRANSLATE() -> nil. Reads edit1, empties edit2 and converts (translit.h), asking the Yes/No
// question of each ambiguous letter; while a question is open, edit2 shows the output before
// the letter followed by the raw letter, and the question's message is "(" letter ")" followed
// by that output. Ends with the whole output in edit2. Time is linear in the text apart from
// the questions. Escape or the close box of a question cancels the conversion: edit2 gets back
// what it held before, and the status bar says so.
zb::Value MYTRANSLATE(zb::Args args);

}  // namespace lomvar

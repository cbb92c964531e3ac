// Where a script's error happened, for people: "script.zb:3:7: Argument error: + expects two
// numbers, two strings or a date and a number; got string and number", the line, and a caret
// under the place, then one "called from" line for each calling script line.
//
// The shell records which script line each parsed text came from; the error handler asks for
// the pointer text while the failing evaluation is still active. Main thread only.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "framework/core/rterror.h"

namespace zbsh {

// Names the script in pointer texts ("script.zb", "<stdin>", "-e").
void set_script_name(std::string name);

// Records that `parsed` (the text a form was parsed from) begins at byte `offset` of the
// statement `statement`, which begins on script line `line`.
void note_source(const std::shared_ptr<const std::string>& parsed, size_t offset, int line,
                 const std::shared_ptr<const std::string>& statement);

// Records the place of a syntax error about to be raised: byte `offset` of `statement`
// (beginning on script line `line`), and what the parser wanted and found.
void note_syntax_error(const std::shared_ptr<const std::string>& statement, int line, size_t offset,
                       std::string what);

// The pointer text for `error` (lines ending in "\n"), or "" when the error was raised in no
// script text the shell knows.
std::string pointer_text(const zb::ErrorRecord& error);

// Forgets a noted syntax error.
void clear_syntax_error();

}  // namespace zbsh

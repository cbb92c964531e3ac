// The HTML error log: its settings (file name, logging switch) and the calls that write it.
//
// One file, appended to by every fatal report: a head (two lines), a rule, then entries, each
// followed by a rule and the closing tags; a later report writes its entry directly after the
// previous closing tags. Every text line is written with its trailing blanks removed, followed
// by "<BR>" and CR LF. Handles are the numbers that HTML_ERRORLOG and HTML_INI return; the
// other calls write nothing for a handle that is not greater than 0, that those calls did not
// open, or while the logging switch is off. An entry's text reaches the file in one append when
// its handle is closed (html_end), so processes sharing one log lose no report. Main thread only.
#pragma once
#include <string>
#include <string_view>

#include "framework/core/value.h"

namespace zb {

// The log file name currently set (a framework path: "\" separators allowed).
const std::string& error_log_file();

// Sets the log file name; an empty name selects the default: the running program's folder
// followed by "\ErrorLog.htm" when that folder can be written, else ErrorLog.htm in the
// user's state folder (see error_log_folder), created as needed.
void set_error_log_file(std::string_view name);

// The folder of the default log: `program_folder` when it can be written, else
// $XDG_STATE_HOME/`state_name` (`xdg_state_home` when absolute, otherwise
// `home`/.local/state/`state_name`); `program_folder` again when neither gives an absolute folder.
std::string error_log_folder(const std::string& program_folder, bool program_folder_writable,
                             const char* xdg_state_home, const char* home,
                             std::string_view state_name);

// The name of the user's state folder for the default log: "zb" unless a program sets its own
// (the translator uses "lomvar"). A default log in use follows the new name.
void set_error_log_state_name(std::string_view name);

// True while the log in use is the default placed in the user's state folder.
bool error_log_moved();

// The logging switch: true at start; while false no log file is created, opened or written.
bool error_log_enabled();
void set_error_log_enabled(bool on);

// Opens the log for one entry: creates it when no file of that name exists, otherwise opens it
// for reading and writing at its end; the head and a rule go first when the entry is written
// into a file that is still empty. In a folder that other users can write, a symbolic link at
// the log's name is not followed (the open fails). Returns the handle, or -1
// when the switch is off or the file cannot be created or opened.
int html_errorlog();

// Creates (truncating) the file `name` and writes the head titled `title`. Returns the handle,
// or -1 when the switch is off or the file cannot be created; in the latter case shows the
// stop box "Error" with "Can`t open errorlog file " followed by `name`.
int html_ini(const std::string& name, const std::string& title);

// Returns `text` with "&", "<", ">" and '"' replaced by their HTML character references, for
// texts that come from an error and must not act as markup in the log.
std::string html_escape(std::string_view text);

// Writes one text line: `text` without its trailing blanks, then "<BR>" and CR LF.
void html_linetext(int handle, std::string_view text);

// Writes a rule: "<HR>" and CR LF.
void html_line(int handle);

// Writes the closing tags "</BODY></HTML>" (no line end) and closes the file. With the switch
// off nothing is written, but a handle that is open is still closed.
void html_end(int handle);

// Call-string forms of the above.
// _SETERRORLOGFILE(name) -> nil. (C++ names drop the leading underscore, which C++ reserves.)
Value SETERRORLOGFILE(Args args);
// _SETERRORLOG([lOn]) -> logical: the switch as it was; a logical argument becomes its value.
Value SETERRORLOG(Args args);
// HTML_ERRORLOG() -> handle or -1.
Value HTML_ERRORLOG(Args args);
// HTML_INI(name, title) -> handle or -1.
Value HTML_INI(Args args);
// HTML_LINETEXT(handle, text) -> nil.
Value HTML_LINETEXT(Args args);
// HTML_LINE(handle) -> nil.
Value HTML_LINE(Args args);
// HTML_END(handle) -> nil.
Value HTML_END(Args args);

}  // namespace zb

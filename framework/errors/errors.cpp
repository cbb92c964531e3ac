/*
 * Answers a run-time error either softly, with a value the failing code can go on with, or by a
 * report that ends the process. DEFERROR tries the soft cases first, then turns away an error
 * raised during a report, and only then opens the log. write_report_entry builds the log entry and
 * the box text in one walk over the active calls, so the two agree apart from the time stamp and
 * the HTML markup. The log must be closed before show_error runs, since the entry reaches the file
 * on closing and show_error does not return. The detail switch and the "report in progress" mark
 * are function-local statics shared through small accessors.
 */
#include "framework/errors/errors.h"

#include <cstdio>

#include "framework/core/frames.h"
#include "framework/core/functions.h"
#include "framework/core/names.h"
#include "framework/core/trace.h"
#include "framework/core/workareas.h"
#include "framework/errors/errorlog.h"
#include "framework/errors/kit.h"
#include "framework/errors/neterr.h"
#include "framework/errors/stepmap.h"
#include "platform/process/process.h"

namespace zb {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr int kSharingViolation = 32;
constexpr int kFatalExitCode = 1;

// Returns a reference, so callers read the switch and assign to it through the same call.
bool& detail_switch() {
  static bool on = true;
  return on;
}

// True while a report is being made; a second error during it must not start another.
bool& reporting() {
  static bool on = false;
  return on;
}

// The destructor matters only when an exception leaves the report, for example from a replaced
// stop box; otherwise the process ends with the mark still set.
struct ReportingScope {
  ReportingScope() { reporting() = true; }
  ~ReportingScope() { reporting() = false; }
};

// Also shortens the year: 2025 gives "25", and 7 gives "07".
std::string two_digits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n % 100);
  return buf;
}

// "Date: MM/DD/YY  Time: HH:MM:SS" of the current local time.
std::string time_stamp() {
  platform::process::DateTime t = platform::process::now();
  return "Date: " + two_digits(t.month) + "/" + two_digits(t.day) + "/" + two_digits(t.year) +
         "  Time: " + two_digits(t.hour) + ":" + two_digits(t.minute) + ":" + two_digits(t.second);
}

// An error that may not default is reported even when its codes match.
bool is_soft_network_error(const ErrorRecord& e) {
  if (!e.candefault) return false;
  return (e.gencode == EG_OPEN && e.oscode == kSharingViolation) || e.gencode == EG_APPENDLOCK;
}

// Uses neither the log, the stop box nor the table closing, as the interrupted report may have
// been in the middle of any of them.
[[noreturn]] void nested_error(const ErrorRecord& e) {
  std::fprintf(stderr, "%s\n", visible(error_message(e)).c_str());
  platform::process::exit_process(kFatalExitCode);
}

// The first report that goes to a log moved to the user's state folder says where it is, since
// nobody would look there otherwise.
void say_where_the_log_is() {
  // Set only once a moved log has been seen, so a report to a log elsewhere does not use up the
  // single notice.
  static bool said = false;
  if (said || !error_log_moved()) return;
  said = true;
  const std::string line = "The error log is " + error_log_file() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

Value ERRORSYS(Args) {
  set_error_handler(DEFERROR);
  set_error_log_enabled(true);
  set_error_log_file("");
  return Value();
}

Value DEFERROR(const ErrorRecord& error) {
  if (error.gencode == EG_ZERODIV) return Value(0);
  if (is_soft_network_error(error)) {
    set_net_error(true);
    return Value(false);
  }
  // Has to come before the scope below, which sets the very mark tested here.
  if (reporting()) nested_error(error);
  ReportingScope scope;
  // With -1 the log calls below do nothing, and the report still reaches the stop box.
  int handle = html_errorlog();
  std::string text = write_report_entry(error, handle);
  html_line(handle);
  html_end(handle);
  if (handle > 0) say_where_the_log_is();
  show_error(text, &error);
}

std::string write_report_entry(const ErrorRecord& error, int handle) {
  // The message names the failing operation, whose text may come from a peer: it stays one line.
  std::string message = visible(error_message(error));
  if (error.oscode != 0) message += " (DOS Error " + std::to_string(error.oscode) + ")";
  html_linetext(handle, "<p class=\"updated\">" + time_stamp());
  // Only the message is escaped; the closing tag is added afterwards and ends the paragraph opened
  // with the time stamp. The box text keeps the unescaped message.
  html_linetext(handle, html_escape(message) + "</p>");
  std::string text =
      message + std::string(kCrLf) + std::string(kCrLf) + "Error Details:" + std::string(kCrLf);
  html_linetext(handle, "Error Details:" + std::string(kCrLf));
  // The innermost call is last, hence the reverse walk. An empty procedure name ends the walk
  // instead of being skipped, so calls further out are left out too.
  const std::vector<Frame> calls(active_calls().begin(), active_calls().end());
  for (auto it = calls.rbegin(); it != calls.rend() && !it->procedure.empty(); ++it) {
    std::string piece = step_map_text(it->procedure, it->line);
    // A line that falls in no step gives "", which would otherwise add a bare "<BR>" to the log.
    if (trim(piece).empty()) continue;
    text += piece;
    html_linetext(handle, html_escape(piece));
  }
  return text;
}

void show_error(const std::string& text, const ErrorRecord* error) {
  release_kit_resources();
  // Tables are closed before the box appears, so they are not held open while it waits for the
  // user.
  work_areas().close_all();
  // The short form is built afresh from the record, so it also lacks the " (DOS Error n)" suffix.
  show_stop_box("Runtime Error",
                detail_switch() || error == nullptr ? text : visible(error_message(*error)));
  platform::process::exit_process(kFatalExitCode);
}

Value SHOWERROR(Args args) {
  const Value& text = arg(args, 0);
  // Nil becomes an empty text and other non-strings their display form. The null record makes
  // show_error use the full text whatever the detail switch says.
  show_error(text.is_string() ? text.str() : text.is_nil() ? "" : text.display(), nullptr);
}

Value LSHOWDETAILERROR(Args args) {
  bool was = detail_switch();
  if (arg(args, 0).is_logical()) detail_switch() = arg(args, 0).logical();
  return Value(was);
}

// DEFERROR is absent because it takes an ErrorRecord rather than Args; ERRORSYS installs it
// directly.
void register_errors_functions() {
  register_functions({{"ERRORSYS", ERRORSYS},
                      {"SHOWERROR", SHOWERROR},
                      {"_LSHOWDETAILERROR", LSHOWDETAILERROR},
                      {"_SETERRORLOGFILE", SETERRORLOGFILE},
                      {"_SETERRORLOG", SETERRORLOG},
                      {"NETERR", NETERR},
                      {"HTML_ERRORLOG", HTML_ERRORLOG},
                      {"HTML_INI", HTML_INI},
                      {"HTML_LINETEXT", HTML_LINETEXT},
                      {"HTML_LINE", HTML_LINE},
                      {"HTML_END", HTML_END},
                      {"ZB_ESARES", ZB_ESARES},
                      {"ZB_ESAGOAL", ZB_ESAGOAL},
                      {"ZB_ESASTEP", ZB_ESASTEP},
                      {"ZB_ESMAP", ZB_ESMAP}});
}

}  // namespace zb

// A private IBus daemon on a session bus of its own, and an input context on it as an
// application makes one: for the tests and the benchmark of the engine through the daemon.
#pragma once

#include <ibus.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lomvar::ime::testing {

// dbus-run-session + ibus-daemon (no panel, no XIM, no emoji extension, the cache refreshed)
// with HOME and the XDG folders in a temporary folder of its own, reading components from
// `component_dir`. Everything it starts ends with it.
class DaemonSession {
 public:
  // `env`: more variables for the daemon and the engines it starts.
  DaemonSession(const std::string& component_dir, std::map<std::string, std::string> env = {});
  ~DaemonSession();
  DaemonSession(const DaemonSession&) = delete;
  DaemonSession& operator=(const DaemonSession&) = delete;

  // Waits (at most `limit`) until the daemon answers; false with `error` when it does not.
  bool wait_ready(std::chrono::milliseconds limit, std::string* error);

  const std::string& address() const { return address_; }
  const std::string& dir() const { return dir_; }
  std::string data_home() const { return dir_ + "/data"; }
  GDBusConnection* connection() const { return connection_; }

 private:
  std::string dir_, address_;
  pid_t pid_ = -1;
  GDBusConnection* connection_ = nullptr;
};

// Runs the default main context until `done` holds or `limit` passes; returns `done()`.
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

// An input context of an application with a text field: commits go into text(), keys the engine
// does not take are typed into it as the application would, and what the engine shows is kept.
class Client {
 public:
  explicit Client(DaemonSession& session);
  ~Client();

  // Sets the engine and waits (at most `limit`) until it is the context's.
  bool use_engine(const char* name, std::chrono::milliseconds limit, std::string* error);

  // One key press and its release; returns whether the engine took the press.
  bool press(guint keyval, guint modifiers = 0);
  // Each character of `s` as a key (' ' Space, '\n' Return).
  void type(const std::string& s);
  // The engine's signals that are already here, dispatched.
  void drain();

  std::string text;  // the field's text
  int commits = 0;
  std::string preedit;
  bool preedit_visible = false;
  std::vector<std::string> candidates;
  guint cursor = 0;
  bool table_visible = false;
  std::string mode_label;  // the label of the engine's mode property
  int passed = 0;          // presses the engine did not take

  IBusInputContext* context() const { return context_; }

 private:
  static void on_commit(IBusInputContext*, IBusText*, gpointer);
  static void on_preedit(IBusInputContext*, IBusText*, guint, gboolean, gpointer);
  static void on_hide_preedit(IBusInputContext*, gpointer);
  static void on_table(IBusInputContext*, IBusLookupTable*, gboolean, gpointer);
  static void on_hide_table(IBusInputContext*, gpointer);
  static void on_properties(IBusInputContext*, IBusPropList*, gpointer);
  static void on_property(IBusInputContext*, IBusProperty*, gpointer);
  void send_surrounding();

  IBusInputContext* context_ = nullptr;
};

}  // namespace lomvar::ime::testing

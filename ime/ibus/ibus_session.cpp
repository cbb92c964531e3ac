/*
 * Runs dbus-run-session with ibus-daemon as a child process group in a temporary folder, and plays
 * the part of an application that types into an input context on it. A DaemonSession has to be
 * built first, then wait_ready has to return true, since that is where the connection comes from
 * that a Client takes. The session closes this connection when it ends, so a Client is of use only
 * while its session lives. What the engine sends arrives as signals on the default main context,
 * which run_until and drain turn, and static handlers copy it into the Client's public fields.
 */
#include "ime/ibus/ibus_session.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

namespace lomvar::ime::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

DaemonSession::DaemonSession(const std::string& component_dir,
                             std::map<std::string, std::string> env) {
  char tmpl[] = "/tmp/lomvar-ibus-XXXXXX";
  // On failure dir_ stays empty and pid_ stays -1, so wait_ready reports an error and the
  // destructor has nothing to stop or delete.
  if (!mkdtemp(tmpl)) return;
  dir_ = tmpl;
  for (const char* sub : {"/home", "/config", "/data", "/cache", "/runtime"}) {
    fs::create_directories(dir_ + sub);
  }
  // The XDG rules want the runtime folder open to its owner alone.
  chmod((dir_ + "/runtime").c_str(), 0700);
  address_ = "unix:path=" + dir_ + "/ibus.socket";
  // These assignments replace entries of the same name that the caller passed in.
  env["HOME"] = dir_ + "/home";
  env["XDG_CONFIG_HOME"] = dir_ + "/config";
  env["XDG_DATA_HOME"] = dir_ + "/data";
  env["XDG_CACHE_HOME"] = dir_ + "/cache";
  env["XDG_RUNTIME_DIR"] = dir_ + "/runtime";
  env["IBUS_COMPONENT_PATH"] = component_dir;
  // Settings live in the process's memory, so the user's own are neither read nor changed.
  env["GSETTINGS_BACKEND"] = "memory";
  env["NO_AT_BRIDGE"] = "1";
  const std::string log = dir_ + "/daemon.log";
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    // Cut off from the desktop's own session first; the caller's variables are set afterwards, so
    // a test can put DISPLAY back through `env`.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                             "IBUS_ADDRESS", "XDG_DATA_DIRS_EXTRA"})
      unsetenv(name);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    const std::string address_arg = "--address=" + address_;
    execlp("dbus-run-session", "dbus-run-session", "--", "ibus-daemon", "--panel=disable",
           "--emoji-extension=disable", "--config=disable", "--cache=refresh", "--verbose",
           address_arg.c_str(), static_cast<char*>(nullptr));
    // Reached only when execlp fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent; wait_ready then sees a child that has ended.
    _exit(127);
  }
  // Parent and child both set the group, so it exists whichever of them runs first, and
  // kill(-pid_) reaches all of it.
  if (pid_ > 0) setpgid(pid_, pid_);
}

DaemonSession::~DaemonSession() {
  if (connection_) {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  if (pid_ > 0) {
    // The daemon, the session bus and the engines are one process group.
    kill(-pid_, SIGTERM);
    const auto until = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    // waitpid gives 0 while the child still runs; its pid or -1 ends the loop. After five seconds
    // the group is killed and the child reaped with a blocking wait.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > until) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-pid_, SIGKILL);  // whatever of the group is left
  }
  if (!dir_.empty() && !std::getenv("LOMVAR_KEEP_IBUS_SESSION")) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

// Polls every 20 ms, looking first for an ended child, so that a failed start is reported at once
// and not after the whole limit.
bool DaemonSession::wait_ready(std::chrono::milliseconds limit, std::string* error) {
  if (pid_ <= 0) {
    *error = "could not start dbus-run-session";
    return false;
  }
  const auto until = Clock::now() + limit;
  std::string last = "no socket yet";
  while (Clock::now() < until) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is reaped here and its number may be used again, so the destructor must not
      // signal it.
      pid_ = -1;
      *error = "the daemon ended (see " + dir_ + "/daemon.log)";
      return false;
    }
    // The socket file can be there before a connection succeeds, so a failure is only remembered
    // for the final message and tried again.
    if (fs::exists(dir_ + "/ibus.socket")) {
      GError* err = nullptr;
      connection_ = g_dbus_connection_new_for_address_sync(
          address_.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &err);
      if (connection_) return true;
      last = err->message;
      g_error_free(err);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  *error = "the daemon did not answer in time: " + last;
  return false;
}

// Sleeps only when no event was waiting. `done` is asked once more at the end, so a condition met
// just at the limit still counts, and a limit of zero still gives a true answer.
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (!done() && Clock::now() < until) {
    if (!g_main_context_iteration(nullptr, FALSE))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Any failure leaves context_ null, which use_engine turns into an error.
Client::Client(DaemonSession& session) {
  GDBusConnection* conn = session.connection();
  if (!conn) return;
  GError* err = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      conn, IBUS_SERVICE_IBUS, IBUS_PATH_IBUS, IBUS_INTERFACE_IBUS, "CreateInputContext",
      g_variant_new("(s)", "lomvar-test"), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 10000,
      nullptr, &err);
  if (!reply) {
    g_printerr("CreateInputContext: %s\n", err->message);
    g_error_free(err);
    return;
  }
  const gchar* path = nullptr;
  // `&o` borrows the path from the reply, so the reply is released only after the context has been
  // made from it.
  g_variant_get(reply, "(&o)", &path);
  context_ = ibus_input_context_new(path, conn, nullptr, &err);
  g_variant_unref(reply);
  if (!context_) {
    g_printerr("input context: %s\n", err->message);
    g_error_free(err);
    return;
  }
  // Handlers are connected before the focus goes in, so that what the engine sends on focus is not
  // missed.
  g_signal_connect(context_, "commit-text", G_CALLBACK(on_commit), this);
  g_signal_connect(context_, "update-preedit-text", G_CALLBACK(on_preedit), this);
  g_signal_connect(context_, "hide-preedit-text", G_CALLBACK(on_hide_preedit), this);
  g_signal_connect(context_, "update-lookup-table", G_CALLBACK(on_table), this);
  g_signal_connect(context_, "hide-lookup-table", G_CALLBACK(on_hide_table), this);
  g_signal_connect(context_, "register-properties", G_CALLBACK(on_properties), this);
  g_signal_connect(context_, "update-property", G_CALLBACK(on_property), this);
  ibus_input_context_set_capabilities(context_, IBUS_CAP_PREEDIT_TEXT | IBUS_CAP_LOOKUP_TABLE |
                                                    IBUS_CAP_FOCUS | IBUS_CAP_PROPERTY |
                                                    IBUS_CAP_SURROUNDING_TEXT);
  ibus_input_context_focus_in(context_);
}

Client::~Client() {
  if (context_) {
    ibus_proxy_destroy(IBUS_PROXY(context_));
    g_object_unref(context_);
  }
}

bool Client::use_engine(const char* name, std::chrono::milliseconds limit, std::string* error) {
  if (!context_) {
    *error = "no input context";
    return false;
  }
  ibus_input_context_set_engine(context_, name);
  bool ok = run_until(
      [&] {
        IBusEngineDesc* desc = ibus_input_context_get_engine(context_);
        return desc && g_strcmp0(ibus_engine_desc_get_name(desc), name) == 0;
      },
      limit);
  if (!ok) *error = std::string("the engine ") + name + " did not become the context's";
  // The engine registers its properties on focus; focus again now that it is set.
  ibus_input_context_focus_out(context_);
  ibus_input_context_focus_in(context_);
  // This wait does not change the result: an engine without a "mode" property costs two seconds
  // and still returns true.
  run_until([&] { return !mode_label.empty(); }, std::chrono::seconds(2));
  return ok;
}

// IBus counts characters, not bytes: "né" is 3 bytes but gives 2. Cursor and anchor are both at
// the end, so nothing is selected.
void Client::send_surrounding() {
  IBusText* t = ibus_text_new_from_string(text.c_str());
  const guint length = static_cast<guint>(g_utf8_strlen(text.c_str(), -1));
  ibus_input_context_set_surrounding_text(context_, t, length, length);
}

bool Client::press(guint keyval, guint modifiers) {
  send_surrounding();
  const bool handled = ibus_input_context_process_key_event(context_, keyval, 0, modifiers);
  ibus_input_context_process_key_event(context_, keyval, 0, modifiers | IBUS_RELEASE_MASK);
  // Commits that came with the key enter the field before the key's own character, as in a word
  // followed by its space.
  drain();
  if (!handled) {
    ++passed;
    // With Control or Alt held, the key is a shortcut and types nothing.
    if (!(modifiers & (IBUS_CONTROL_MASK | IBUS_MOD1_MASK))) {
      if (keyval == IBUS_KEY_Return) text += '\n';
      if (keyval == IBUS_KEY_BackSpace && !text.empty()) {
        // Steps back over a whole UTF-8 character: "né" shrinks from 3 bytes to 1.
        const gchar* s = text.c_str();
        text.resize(static_cast<size_t>(g_utf8_find_prev_char(s, s + text.size()) - s));
      }
      // Printable ASCII key symbols equal their character codes.
      if (keyval >= 0x20 && keyval < 0x7f) text += static_cast<char>(keyval);
    }
  }
  return handled;
}

void Client::type(const std::string& s) {
  for (char c : s) {
    if (c == ' ') {
      press(IBUS_KEY_space);
    } else if (c == '\n') {
      press(IBUS_KEY_Return);
    } else {
      press(static_cast<guint>(static_cast<unsigned char>(c)),
            (c >= 'A' && c <= 'Z') ? IBUS_SHIFT_MASK : 0);
    }
  }
}

void Client::drain() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

void Client::on_commit(IBusInputContext*, IBusText* t, gpointer self) {
  auto* c = static_cast<Client*>(self);
  c->text += ibus_text_get_text(t);
  ++c->commits;
}

void Client::on_preedit(IBusInputContext*, IBusText* t, guint, gboolean visible, gpointer self) {
  auto* c = static_cast<Client*>(self);
  c->preedit = ibus_text_get_text(t);
  c->preedit_visible = visible;
}

void Client::on_hide_preedit(IBusInputContext*, gpointer self) {
  auto* c = static_cast<Client*>(self);
  c->preedit.clear();
  c->preedit_visible = false;
}

// Each update carries the whole table, so the old list is dropped first.
void Client::on_table(IBusInputContext*, IBusLookupTable* table, gboolean visible, gpointer self) {
  auto* c = static_cast<Client*>(self);
  c->candidates.clear();
  for (guint i = 0; i < ibus_lookup_table_get_number_of_candidates(table); ++i)
    c->candidates.push_back(ibus_text_get_text(ibus_lookup_table_get_candidate(table, i)));
  c->cursor = ibus_lookup_table_get_cursor_pos(table);
  c->table_visible = visible;
}

void Client::on_hide_table(IBusInputContext*, gpointer self) {
  auto* c = static_cast<Client*>(self);
  c->candidates.clear();
  c->table_visible = false;
}

void Client::on_properties(IBusInputContext*, IBusPropList* props, gpointer self) {
  for (guint i = 0;; ++i) {
    IBusProperty* p = ibus_prop_list_get(props, i);
    // Null marks the end of the list.
    if (!p) break;
    on_property(nullptr, p, self);
  }
}

// Only the "mode" property is kept; without a label the field becomes empty, which use_engine
// reads as not yet registered.
void Client::on_property(IBusInputContext*, IBusProperty* p, gpointer self) {
  if (g_strcmp0(ibus_property_get_key(p), "mode") != 0) return;
  IBusText* label = ibus_property_get_label(p);
  static_cast<Client*>(self)->mode_label = label ? ibus_text_get_text(label) : "";
}

}  // namespace lomvar::ime::testing

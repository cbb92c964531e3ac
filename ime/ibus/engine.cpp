/*
 * Turns IBus key, focus and panel events into calls on a Composer held by each engine instance,
 * and shows what comes back as committed text, underlined preedit and candidate list. Most
 * handlers get a result from the composer and hand it to apply(), which commits first and then
 * redraws. Settings common to the process sit in one Shared object: the word source has to be set
 * before an instance is created, while the Latin key and the settings reader take effect again at
 * each focus-in.
 */
#include "ime/ibus/engine.h"

#include <exception>
#include <memory>
#include <string>

#include "ime/ibus/composer.h"
#include "ime/ibus/word_source.h"

namespace lomvar::ime {

namespace {

constexpr const char* kModeProperty = "mode";

// The composer takes IBus's key symbols and modifier bits as they come.
static_assert(key::kBackSpace == IBUS_KEY_BackSpace && key::kLeftTab == IBUS_KEY_ISO_Left_Tab &&
              key::kKpEnter == IBUS_KEY_KP_Enter && key::kKp9 == IBUS_KEY_KP_9);
static_assert(mod::kShift == IBUS_SHIFT_MASK && mod::kControl == IBUS_CONTROL_MASK &&
              mod::kAlt == IBUS_MOD1_MASK && mod::kMod4 == IBUS_MOD4_MASK &&
              mod::kSuper == IBUS_SUPER_MASK && mod::kHyper == IBUS_HYPER_MASK &&
              mod::kMeta == IBUS_META_MASK && mod::kRelease == IBUS_RELEASE_MASK);

// Read by every engine instance. The word source is borrowed, not owned: nothing here deletes it,
// and null means that word mode is off.
struct Shared {
  WordSource* words = nullptr;
  std::string reason;  // why there is no word model
  Key latin_key{key::kSpace, mod::kShift};
  void (*reread)() = nullptr;
};

Shared& shared() {
  static Shared s;
  return s;
}

// GObject allocates this zeroed and runs no C++ constructors, so the members are plain pointers
// made in engine_init and released in engine_destroy. `parent` must stay first: the casts between
// the two types rely on it.
struct LomvarEngine {
  IBusEngine parent;
  Composer* composer;
  bool secret;  // a password or PIN field: keys go on untouched, nothing is learnt
  IBusLookupTable* table;
  IBusPropList* props;
  IBusProperty* mode;
};

struct LomvarEngineClass {
  IBusEngineClass parent;
};

IBusEngineClass* parent_class = nullptr;

LomvarEngine* self(IBusEngine* e) { return reinterpret_cast<LomvarEngine*>(e); }

// The new text carries a floating reference, which the IBus call receiving it takes over, so
// callers don't unref it.
IBusText* text_of(const std::string& utf8) { return ibus_text_new_from_string(utf8.c_str()); }

// Changes only the local property object; the panel learns of it through
// ibus_engine_register_properties or ibus_engine_update_property.
void set_mode_label(LomvarEngine* e) {
  const Shared& s = shared();
  std::string label, tip;
  if (!s.words) {
    label = "Lomvar: off (" + s.reason + ")";
    tip = "Every key goes to the application as typed";
  } else if (e->composer->latin()) {
    label = "Latin as typed";
    tip = "Click for word mode: Franco turns into Arabic as you type";
  } else {
    label = "Word mode (Franco to Arabic)";
    tip = "Click to pass Latin through as typed";
  }
  ibus_property_set_label(e->mode, text_of(label));
  ibus_property_set_tooltip(e->mode, text_of(tip));
  ibus_property_set_symbol(e->mode, text_of(s.words && !e->composer->latin() ? "ع" : "A"));
  ibus_property_set_state(
      e->mode, s.words && !e->composer->latin() ? PROP_STATE_CHECKED : PROP_STATE_UNCHECKED);
  ibus_property_set_sensitive(e->mode, s.words != nullptr);
}

// Shows the composer's view: the preedit underlined, the list with its highlight.
void show(LomvarEngine* e) {
  IBusEngine* engine = &e->parent;
  const View& v = e->composer->view();
  if (v.preedit.empty()) {
    ibus_engine_hide_preedit_text(engine);
  } else {
    IBusText* t = text_of(v.preedit);
    // IBus counts characters here, not bytes: "سلام" is 4, though it takes 8 bytes in UTF-8.
    const guint chars = ibus_text_get_length(t);
    ibus_text_append_attribute(t, IBUS_ATTR_TYPE_UNDERLINE, IBUS_ATTR_UNDERLINE_SINGLE, 0, chars);
    // The commit mode makes the client keep the preedit when focus leaves; focus_out depends on
    // it.
    ibus_engine_update_preedit_text_with_mode(engine, t, chars, TRUE, IBUS_ENGINE_PREEDIT_COMMIT);
  }
  ibus_lookup_table_clear(e->table);
  for (const std::string& c : v.candidates)
    ibus_lookup_table_append_candidate(e->table, text_of(c));
  if (v.candidates.empty()) {
    ibus_engine_hide_lookup_table(engine);
  } else {
    ibus_lookup_table_set_cursor_pos(e->table, static_cast<guint>(v.cursor));
    ibus_engine_update_lookup_table(engine, e->table, TRUE);
  }
}

void apply(LomvarEngine* e, const Composer::Result& r) {
  if (!r.commit.empty()) ibus_engine_commit_text(&e->parent, text_of(r.commit));
  show(e);
}

// The application's text before the cursor, where it tells it.
void read_surrounding(LomvarEngine* e) {
  IBusEngine* engine = &e->parent;
  if (!(engine->client_capabilities & IBUS_CAP_SURROUNDING_TEXT)) return;
  IBusText* text = nullptr;
  guint cursor = 0, anchor = 0;
  ibus_engine_get_surrounding_text(engine, &text, &cursor, &anchor);
  if (!text) return;
  const gchar* s = ibus_text_get_text(text);
  const glong length = g_utf8_strlen(s, -1);
  // The cursor counts characters and is held to the text's length: for "انت " a cursor of 4 gives
  // all 7 bytes, and a cursor of 9 is cut to 4.
  const glong at = cursor <= static_cast<guint>(length) ? static_cast<glong>(cursor) : length;
  const gchar* end = g_utf8_offset_to_pointer(s, at);
  e->composer->set_surrounding(std::string(s, static_cast<size_t>(end - s)));
}

gboolean process_key_event(IBusEngine* engine, guint keyval, guint /*keycode*/, guint state) {
  LomvarEngine* e = self(engine);
  // A key the engine cannot handle goes on; nothing here may end the engine, which the daemon
  // would only start again.
  if (e->secret) return FALSE;
  // A C++ exception must not unwind through the C frames of GLib that call this.
  try {
    // The context is refreshed before the composer sees the key, since the choice of word depends
    // on it; a release needs no refresh.
    if (!(state & IBUS_RELEASE_MASK)) read_surrounding(e);
    Composer::Result r = e->composer->key(Key{keyval, state});
    apply(e, r);
    return r.handled;
  } catch (const std::exception& ex) {
    g_warning("lomvar: a key was passed on after a failure: %s", ex.what());
    return FALSE;
  }
}

void reset_engine(LomvarEngine* e, bool commit) {
  try {
    // The flush has to come before the reset, which would lose the word. Without `commit` the
    // result is empty, so the word is dropped and the display is merely cleared.
    Composer::Result r = commit ? e->composer->flush() : Composer::Result{};
    e->composer->reset();
    apply(e, r);
  } catch (const std::exception& ex) {
    g_warning("lomvar: %s", ex.what());
  }
}

void focus_in(IBusEngine* engine) {
  LomvarEngine* e = self(engine);
  // Reread first, so that a Latin key it changes is already the one copied to the composer below.
  if (shared().reread) shared().reread();
  e->composer->set_latin_key(shared().latin_key);
  ibus_engine_register_properties(engine, e->props);
  if (parent_class->focus_in) parent_class->focus_in(engine);
}

void focus_out(IBusEngine* engine) {
  // The application commits the preedit itself (IBUS_ENGINE_PREEDIT_COMMIT).
  LomvarEngine* e = self(engine);
  // Reset without a flush: committing here as well would enter the word twice.
  e->composer->reset();
  show(e);
  if (parent_class->focus_out) parent_class->focus_out(engine);
}

void reset(IBusEngine* engine) {
  reset_engine(self(engine), false);
  if (parent_class->reset) parent_class->reset(engine);
}

void disable(IBusEngine* engine) {
  reset_engine(self(engine), true);
  if (parent_class->disable) parent_class->disable(engine);
}

void set_content_type(IBusEngine* engine, guint purpose, guint hints) {
  LomvarEngine* e = self(engine);
  const bool secret = purpose == IBUS_INPUT_PURPOSE_PASSWORD || purpose == IBUS_INPUT_PURPOSE_PIN;
  // Only on entering a secret field: the unfinished word is dropped, not committed into it.
  if (secret && !e->secret) reset_engine(e, false);
  e->secret = secret;
  if (parent_class->set_content_type) parent_class->set_content_type(engine, purpose, hints);
}

// Panel actions become key presses without modifiers, so they move the list just as the keyboard
// does.
void move_in_list(IBusEngine* engine, guint sym) {
  LomvarEngine* e = self(engine);
  apply(e, e->composer->key(Key{sym, 0}));
}

void page_up(IBusEngine* engine) { move_in_list(engine, key::kPageUp); }
void page_down(IBusEngine* engine) { move_in_list(engine, key::kPageDown); }
void cursor_up(IBusEngine* engine) { move_in_list(engine, key::kUp); }
void cursor_down(IBusEngine* engine) { move_in_list(engine, key::kDown); }

void candidate_clicked(IBusEngine* engine, guint index, guint /*button*/, guint /*state*/) {
  LomvarEngine* e = self(engine);
  // The panel's index counts from the top of the visible page, so the page's start is added. With
  // pages of 5 and the cursor at 7, the page starts at 5 and index 2 picks candidate 7.
  const size_t page = e->composer->view().cursor / Composer::kCandidates * Composer::kCandidates;
  apply(e, e->composer->pick(page + index));
}

void property_activate(IBusEngine* engine, const gchar* name, guint state) {
  LomvarEngine* e = self(engine);
  if (g_strcmp0(name, kModeProperty) == 0 && shared().words) {
    // Flushed before the mode changes, so the word in progress is finished in the mode it was
    // typed in.
    Composer::Result r = e->composer->flush();
    e->composer->set_latin(state != PROP_STATE_CHECKED);
    apply(e, r);
    set_mode_label(e);
    ibus_engine_update_property(engine, e->mode);
  }
  if (parent_class->property_activate) parent_class->property_activate(engine, name, state);
}

void engine_init(GTypeInstance* instance, gpointer) {
  LomvarEngine* e = reinterpret_cast<LomvarEngine*>(instance);
  // The word source is handed over only here; a later set_engine_words doesn't replace it in this
  // composer.
  e->composer = new Composer(shared().words);
  e->secret = false;
  e->composer->set_latin_key(shared().latin_key);
  e->composer->on_error = [](const std::string& why) { g_warning("lomvar: %s", why.c_str()); };
  e->table = ibus_lookup_table_new(Composer::kCandidates, 0, TRUE, TRUE);
  // Sinking the floating reference makes the engine an owner, so the object outlives the IBus
  // calls it is passed to.
  g_object_ref_sink(e->table);
  e->props = ibus_prop_list_new();
  g_object_ref_sink(e->props);
  e->mode = ibus_property_new(kModeProperty, PROP_TYPE_TOGGLE, text_of("Lomvar"), nullptr,
                              text_of(""), TRUE, TRUE, PROP_STATE_CHECKED, nullptr);
  g_object_ref_sink(e->mode);
  set_mode_label(e);
  ibus_prop_list_append(e->props, e->mode);
}

void engine_destroy(IBusObject* object) {
  LomvarEngine* e = reinterpret_cast<LomvarEngine*>(object);
  delete e->composer;
  e->composer = nullptr;
  g_clear_object(&e->table);
  g_clear_object(&e->mode);
  g_clear_object(&e->props);
  // The parent's destroy runs last, after the engine's own members are released and nulled.
  IBUS_OBJECT_CLASS(parent_class)->destroy(object);
}

void engine_class_init(gpointer klass, gpointer) {
  // Kept for the handlers, which pass their events on to the base class where it has an
  // implementation.
  parent_class = IBUS_ENGINE_CLASS(g_type_class_peek_parent(klass));
  IBUS_OBJECT_CLASS(klass)->destroy = engine_destroy;
  IBusEngineClass* engine = IBUS_ENGINE_CLASS(klass);
  engine->process_key_event = process_key_event;
  engine->focus_in = focus_in;
  engine->focus_out = focus_out;
  engine->reset = reset;
  engine->disable = disable;
  engine->page_up = page_up;
  engine->page_down = page_down;
  engine->cursor_up = cursor_up;
  engine->cursor_down = cursor_down;
  engine->candidate_clicked = candidate_clicked;
  engine->property_activate = property_activate;
  engine->set_content_type = set_content_type;
}

}  // namespace

// `source` must outlive the engines using it; `reason` is shown in the mode label only when
// `source` is null.
void set_engine_words(WordSource* source, std::string reason) {
  shared().words = source;
  shared().reason = std::move(reason);
}

// Engines already running take the new key at their next focus-in.
void set_engine_latin_key(guint keyval, guint modifiers) {
  shared().latin_key = Key{keyval, modifiers};
}

void set_engine_settings_reader(void (*reread)()) { shared().reread = reread; }

// Registers the type on the first call; later calls return the same id, as a type name can be
// registered only once.
GType engine_get_type() {
  static GType type = 0;
  if (type == 0) {
    type = g_type_register_static_simple(
        IBUS_TYPE_ENGINE, "LomvarEngine", sizeof(LomvarEngineClass), engine_class_init,
        sizeof(LomvarEngine), engine_init, static_cast<GTypeFlags>(0));
  }
  return type;
}

}  // namespace lomvar::ime

// Word mode of the translator window: whole Franco words to Arabic words with the words library,
// switched on and off with Options > Word Mode (remembered between runs, off at first).
//
// In word mode the Arabic box follows the Franco box while the user types (kLiveDelayMs after the
// last change; a long pasted text fills in from the top a slice at a time, so typing is not held
// up), Translate converts the whole text at once without any question, and a strip of
// kCandidateCount buttons under the buttons shows, numbered, the best spellings of the word at
// the cursor (after a blank, of the word just finished; a word left in Latin letters has its
// Arabic spellings there too), the last one the word as typed; a click or Alt+1..Alt+9 picks
// one, which then ranks first for that word (the user's personal lexicon) and shows in the
// Arabic box; picking the word as typed keeps it Latin. Ctrl+Z right after a pick takes it back.
// The Arabic box keeps in view the Arabic of where the user types. The Franco box keeps what
// the user typed. In character mode nothing of this acts.
#pragma once

#include <string>

#include "platform/gui/gui_types.h"

namespace lomvar {

inline constexpr const char* kOptionsPopup = "Options";
inline constexpr const char* kWordModeItem = "Word Mode";
inline constexpr int kCandidateCount = 9;
inline constexpr int kLiveDelayMs = 50;

// Where the Word Mode setting is stored (QSettings organisation and application, key).
inline constexpr const char* kSettingsOrganisation = "Lomvar";
inline constexpr const char* kSettingsApplication = "Lomvar";
inline constexpr const char* kWordModeKey = "WordMode";
inline constexpr const char* kWordModeUsedKey = "WordModeUsed";  // switched on at least once
inline constexpr const char* kWordModeHintKey = "WordModeHintShown";

inline constexpr const char* kForgetWordItem = "Forget This Word";
inline constexpr const char* kWordModeHint =
    "Word Mode (Options, Ctrl+Shift+W) converts whole words without questions";

// Options > Convention: the regional conventions word mode reads by, one item checked at a
// time; Automatic (the first, and the default) infers them from each line and the text around
// it. Stored under kConventionKey as the dialect's name ("auto", "egyptian", ...).
inline constexpr const char* kConventionPopup = "Convention";
inline constexpr const char* kConventionItems[] = {"Automatic", "Egyptian", "Levantine",
                                                   "Gulf",      "Iraqi",    "Maghrebi"};
inline constexpr const char* kConventionKey = "Convention";

// The main menu's "Options" popup (Alt+O) with its "Word Mode" check item, checked as stored,
// and the Convention popup.
zb::gui::MenuEntry options_popup();

// Sets word mode up on win1 once its controls and menus are defined: loads the word model and
// the user's personal lexicon, starts in the stored mode and makes Ctrl+Shift+W switch it. Without
// a usable model the menu item is disabled and unchecked and the status bar names the file; the
// window works as in character mode.
void install_word_mode();

// Turns word mode on or off as the menu item does (and stores it). False when word mode is not
// available.
bool set_word_mode(bool on);

// True while win1 is in word mode.
bool word_mode_on();

// Translate in word mode: edit2 gets every word of edit1 in its best spelling, no question.
void translate_words();

// Forgets the conversions kept from earlier updates: the next update converts every word.
void forget_word_conversions();

// Picks candidate `n` (1 = the best) of the strip for the word at the cursor. False when word
// mode is off or the strip has no such candidate.
bool pick_candidate(int n);

// True right after a pick (no edit since): undo_pick() takes it back, the personal lexicon and
// the Arabic box as they were before it.
bool pick_can_be_undone();
bool undo_pick();

// "Forget This Word" (the strip's context menu): the word of the strip loses what was learned
// for it. False when word mode is off or the strip is empty.
bool forget_word();

// Called when a character-mode conversion asks a question: the first time ever, while word mode
// has never been switched on, the status bar says what word mode does.
void hint_word_mode();

// Chooses item `n` of kConventionItems as Options > Convention does (and stores it).
void set_convention(int n);

// The checked item of Options > Convention (an index of kConventionItems).
int convention();

// The word model the next install_word_mode() loads; empty: Converter::find_model().
void use_word_model(std::string path);

// A slice of a live update converts at most `pieces` new pieces of text besides its time budget
// (0: the time budget alone). For tests that need several slices whatever the machine's speed.
void set_word_slice_pieces(int pieces);

}  // namespace lomvar

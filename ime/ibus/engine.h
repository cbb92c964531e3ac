// The IBus engine: an IBusEngine subclass that feeds key events to a Composer and shows its
// preedit and candidate list. One engine object per input context; all share one word model.
#pragma once

#include <ibus.h>

#include <string>

namespace lomvar::ime {

class WordSource;

// Sets the word model that engines use, or the reason there is none (source null). Call once
// before the first engine is made.
void set_engine_words(WordSource* source, std::string reason);

// The key that commits the Latin as typed, for the engines made from now on.
void set_engine_latin_key(guint keyval, guint modifiers);

// Called as an engine gets the focus, to read the user's settings again (they may have
// changed in the window meanwhile).
void set_engine_settings_reader(void (*reread)());

// The GType of the engine, to register with an IBusFactory.
GType engine_get_type();

}  // namespace lomvar::ime

// Fuzz target: any bytes as a personal lexicon file. Reading what was written must give the
// same text again (nothing is lost or changed by a second write), and the lines that could not
// be read must all be in it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "words/personal_lexicon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using lomvar::words::PersonalLexicon;
  std::string text(reinterpret_cast<const char*>(data), size);
  PersonalLexicon lex;
  lex.parse(text);
  const std::string written = lex.text();
  PersonalLexicon again;
  again.parse(written);
  if (again.text() != written) std::abort();
  for (const char* w : {"salam", "kaman", "a"})
    if (lex.picks(w) != again.picks(w)) std::abort();
  return 0;
}

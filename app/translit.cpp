#include "app/translit.h"

#include <array>

#include "app/texts.h"

namespace lomvar {
namespace {

// A byte's role in the conversion, looked up in one table of 256 entries.
struct ByteRule {
  char output = 0;    // the single output byte (the input itself when copied)
  int question = -1;  // index of the ambiguous letter, or -1
};

struct Tables {
  std::vector<MappingRow> rows;
  std::vector<AmbiguousLetter> letters;
  std::array<ByteRule, 256> rules;
};

MappingRow fixed(const char* inputs, const char* utf8_letter) {
  return MappingRow{inputs, cp1256_literal(utf8_letter), -1};
}

MappingRow asked(char letter, int question) {
  return MappingRow{std::string(1, letter), "", question};
}

Tables build_tables() {
  Tables t;
  t.letters = {
      {'u', cp1256_literal(" و= لا , انت = نعم "), cp1256_literal("انت"), cp1256_literal("و")},
      {'z', cp1256_literal("ز = لا , ذ = نعم "), cp1256_literal("ذ"), cp1256_literal("ز")},
      {'2', cp1256_literal("أ = لا , ق = نعم"), cp1256_literal("ق"), cp1256_literal("أ")},
      {'e', cp1256_literal("ى = لا , ا = نعم"), cp1256_literal("ا"), cp1256_literal("ى")},
  };
  t.rows = {
      fixed("a", "ا"), fixed("b", "ب"), fixed("cs", "س"), fixed("d", "د"), fixed("f", "ف"),
      fixed("g", "ج"), fixed("h", "ه"), fixed("iy", "ي"), fixed("k", "ك"), fixed("l", "ل"),
      fixed("m", "م"), fixed("n", "ن"), fixed("ow", "و"), fixed("r", "ر"), fixed("t", "ت"),
      asked('u', 0),   asked('z', 1),   fixed("1", "ظ"),  asked('2', 2),   fixed("3", "ع"),
      fixed("4", "ش"), fixed("5", "خ"), fixed("6", "ط"),  fixed("7", "ح"), fixed("8", "غ"),
      fixed("9", "ص"), asked('e', 3),   fixed("q", "ق"),
  };
  for (int b = 0; b < 256; ++b) t.rules[b].output = static_cast<char>(b);
  // Rows are tried in order and the first match wins; no byte appears in two rows, but walking
  // them backwards keeps "first wins" true should one ever do.
  for (auto row = t.rows.rbegin(); row != t.rows.rend(); ++row) {
    for (char in : row->inputs) {
      ByteRule& rule = t.rules[static_cast<unsigned char>(in)];
      rule.question = row->question;
      rule.output = row->question < 0 ? row->output[0] : in;
    }
  }
  return t;
}

const Tables& tables() {
  static const Tables t = build_tables();
  return t;
}

std::string question_message(char letter, std::string_view before) {
  std::string message;
  message.reserve(before.size() + 3);
  message += '(';
  message += letter;
  message += ')';
  message += before;
  return message;
}

// Asks about one ambiguous letter, `before` being the output produced so far.
const std::string& answer(const AmbiguousLetter& a, std::string_view before, const AskFn& ask) {
  std::string message = question_message(a.letter, before);
  return ask(Question{a.letter, a.title, message, before}) ? a.yes : a.no;
}

}  // namespace

const std::vector<MappingRow>& mapping_table() { return tables().rows; }

const std::vector<AmbiguousLetter>& ambiguous_letters() { return tables().letters; }

std::string transliterate(std::string_view franco, const AskFn& ask) {
  const Tables& t = tables();
  std::string out;
  out.reserve(franco.size());
  size_t i = 0;
  while (i < franco.size()) {
    // A run of bytes that need no question maps byte for byte.
    size_t run_end = i;
    while (run_end < franco.size() &&
           t.rules[static_cast<unsigned char>(franco[run_end])].question < 0) {
      ++run_end;
    }
    size_t base = out.size();
    out.resize(base + (run_end - i));
    for (size_t k = i; k < run_end; ++k) {
      out[base + (k - i)] = t.rules[static_cast<unsigned char>(franco[k])].output;
    }
    if (run_end == franco.size()) break;
    const ByteRule& rule = t.rules[static_cast<unsigned char>(franco[run_end])];
    out += answer(t.letters[rule.question], out, ask);
    i = run_end + 1;
  }
  return out;
}

void transliterate_stepwise(std::string_view franco, TextBox& out, const AskFn& ask) {
  const Tables& t = tables();
  out.set_value("");
  const size_t n = franco.size();
  for (size_t x = 0; x < n; ++x) {
    const char c = franco[x];
    const std::string prev = out.value();
    out.set_value(prev + c);
    for (const MappingRow& row : t.rows) {
      if (row.inputs.find(c) == std::string::npos) continue;
      if (row.question < 0) {
        out.set_value(prev + row.output);
      } else {
        out.set_value(prev + answer(t.letters[row.question], prev, ask));
      }
    }
  }
}

}  // namespace lomvar

// The Franco-to-Arabic conversion: each byte of the input is looked up in a fixed table of 28
// rows; 24 rows give one Arabic letter, four letters ("u", "z", "2", "e") have two readings and
// are settled by a Yes/No question; every other byte is copied unchanged. Input and output are
// Windows-1256 bytes. Pure code: no GUI, no framework.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lomvar {

// One row of the conversion table, in the order in which rows are tried.
struct MappingRow {
  std::string inputs;  // the input bytes this row takes (lower case only: "c" and "s" share one)
  std::string output;  // fixed output bytes; empty for a question row
  int question = -1;   // index into ambiguous_letters() for a question row, else -1
};

// A letter with two readings and the question that picks one.
struct AmbiguousLetter {
  char letter;        // 'u', 'z', '2' or 'e'
  std::string title;  // the question box's title: the legend of the two choices
  std::string yes;    // output bytes for Yes
  std::string no;     // output bytes for No
};

// The 28 rows, built once. Never empty; the same object on every call.
const std::vector<MappingRow>& mapping_table();

// The four letters with two readings, in table order (u, z, 2, e).
const std::vector<AmbiguousLetter>& ambiguous_letters();

// What the conversion asks about one occurrence of an ambiguous letter.
struct Question {
  char letter;                     // the input byte being asked about
  std::string_view title;          // box title (Windows-1256)
  std::string_view message;        // "(" letter ")" followed by output_before
  std::string_view output_before;  // everything produced before this letter
};

// Answers a question: true for Yes, false for No. Views in the Question are valid only during
// the call.
using AskFn = std::function<bool(const Question&)>;

// Converts Franco bytes into Arabic bytes. `ask` (must be callable) is called once per
// ambiguous letter, in input order. Time is linear in the input apart from building each
// question's message, which holds the output so far.
std::string transliterate(std::string_view franco, const AskFn& ask);

// An output box as seen by the step-by-step form: its whole text is read back and written again.
class TextBox {
 public:
  virtual ~TextBox() = default;
  // The whole text of the box.
  virtual std::string value() const = 0;
  // Replaces the whole text of the box.
  virtual void set_value(std::string_view text) = 0;
};

// A TextBox kept in memory.
class MemoryBox : public TextBox {
 public:
  std::string value() const override { return text_; }
  void set_value(std::string_view text) override { text_.assign(text); }

 private:
  std::string text_;
};

// The conversion as the original command performs it: empty the box, then for each input byte
// read the box back, write it again with the raw byte appended, and replace that byte by the
// table's output. Quadratic in the input length; kept as the reference for tests and
// benchmarks. Leaves the same bytes in `out` as transliterate() returns and asks the same
// questions in the same order.
void transliterate_stepwise(std::string_view franco, TextBox& out, const AskFn& ask);

}  // namespace lomvar

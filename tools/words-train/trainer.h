// The trainer's pipeline: reads our data folder (written pairs, lexicons), adds dialect
// forms generated from the lexicon's stems and pairs generated from a standard Arabic word
// list, keeps the held-out words out of every training pair, trains the graphone model and
// writes the model file.
#pragma once

#include <string>
#include <vector>

namespace lomvar::words::train {

struct TrainOptions {
  std::string data_dir;                 // holds pairs/*.tsv and lexicon/*.tsv
  std::vector<std::string> word_lists;  // hunspell .dic files (stems before '/'), optional
  size_t word_list_limit = 40000;       // at most this many words from the word lists
  // Plainly English or French words, one per line (UTF-8), optional: they stay Latin.
  std::vector<std::string> latin_lists;
  std::string output;         // the model file to write
  bool hold_out = false;      // leave the held-out words out of all training
  bool hold_out_dev = false;  // also the development words (for choosing weights)
  int em_iterations = 6;
  size_t spellings_per_form = 3;  // generated Franco spellings per generated word
};

struct TrainReport {
  size_t written_pairs = 0, held_out_pairs = 0, generated_pairs = 0, word_list_words = 0;
  size_t lexicon_words = 0, graphones = 0, bigrams = 0, trigrams = 0, unaligned = 0;
  std::vector<std::string> warnings;  // lines skipped, with file and line number
};

// A written pair of data/pairs/<dialect>.tsv: Franco normalised, Arabic as converter bytes.
struct WrittenPair {
  std::string franco, arabic, dialect;
};

// Reads every data_dir/pairs/*.tsv, in name order. Bad lines are skipped with a warning; false
// with `error` when a file cannot be read.
bool read_written_pairs(const std::string& data_dir, std::vector<WrittenPair>& out,
                        std::vector<std::string>& warnings, std::string* error);

// Runs the whole pipeline. Returns false and sets `error` (naming the file) when an input cannot
// be read or the output cannot be written; bad lines are skipped with a warning instead.
bool train_model(const TrainOptions& options, TrainReport& report, std::string* error);

}  // namespace lomvar::words::train

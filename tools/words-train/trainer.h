// The trainer's pipeline: reads our data folder (written pairs, lexicons, chat messages),
// adds dialect forms generated from the lexicon's stems and pairs generated from a standard
// Arabic word list, keeps the held-out words out of every training pair, trains the graphone
// model and the word n-gram of the messages' training part, and writes the model file.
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
  std::string output;  // the model file to write
  // Held-out words: `hold_out` leaves them out of everything (written and generated pairs, the
  // lexicon, its generated forms, the word list, the message pairs and the word n-gram): open
  // vocabulary. `hold_out_pairs` leaves them out of the pairs only, so that the lexicon still
  // knows them: closed vocabulary.
  bool hold_out = false;
  bool hold_out_pairs = false;
  bool hold_out_dev = false;          // also the development words' pairs (for choosing weights)
  bool hold_out_dev_lexicon = false;  // and the development words out of the lexicon too
  // Weights of the line search and the vowel evidence (else the trainer's own defaults).
  bool have_context_params = false;
  float lm_weight = 0, vowel_long_missing = 0, vowel_missing[3] = {}, vowel_unwritten = 0;
  uint32_t context_candidates = 0;
  uint32_t context_min_count = 0;  // words rarer in the messages are the n-gram's unknown word
                                   // (0: the chosen count)
  int em_iterations = 6;
  size_t spellings_per_form = 3;  // generated Franco spellings per generated word
};

struct TrainReport {
  size_t written_pairs = 0, held_out_pairs = 0, generated_pairs = 0, word_list_words = 0;
  size_t lexicon_words = 0, graphones = 0, bigrams = 0, trigrams = 0, unaligned = 0;
  size_t messages = 0, training_messages = 0, message_pairs = 0, context_words = 0;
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

// words-train: builds the word model file from our data folder (run by the build).
//   words-train --data DIR --out FILE [--word-list FILE.dic]... [--word-list-limit N]
//               [--latin FILE]... [--hold-out | --hold-out-pairs] [--hold-out-dev]
//               [--context LM,CANDIDATES,LONG,A,I,U,UNWRITTEN] [--quiet]
// --hold-out leaves the held-out words (about one Arabic word in ten) out of everything the model
// learns, lexicon included (open vocabulary); --hold-out-pairs out of the training pairs only, so
// that the lexicon still knows them (closed vocabulary). words-eval measures both. --context sets
// the line search's and the vowel evidence's weights instead of the chosen ones (for choosing
// them). --hold-out-dev leaves the development words out of the pairs too, and
// --hold-out-dev-lexicon out of everything with the held-out words: the two models on which
// words-eval chooses the rank and vowel weights.
// --latin names a list of English or French words (one a line) that stay Latin; --english is
// the same.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/words-train/trainer.h"

int main(int argc, char** argv) {
  lomvar::words::train::TrainOptions opt;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "words-train: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--data")
      opt.data_dir = value();
    else if (a == "--out")
      opt.output = value();
    else if (a == "--word-list")
      opt.word_lists.push_back(value());
    else if (a == "--word-list-limit")
      opt.word_list_limit = std::strtoul(value().c_str(), nullptr, 10);
    else if (a == "--english" || a == "--latin")
      opt.latin_lists.push_back(value());
    else if (a == "--quiet")
      quiet = true;
    else if (a == "--hold-out")
      opt.hold_out = true;
    else if (a == "--context-min-count")
      opt.context_min_count = static_cast<uint32_t>(std::strtoul(value().c_str(), nullptr, 10));
    else if (a == "--hold-out-pairs")
      opt.hold_out_pairs = true;
    else if (a == "--hold-out-dev")
      opt.hold_out_dev = opt.hold_out_pairs = true;
    else if (a == "--hold-out-dev-lexicon")
      opt.hold_out_dev_lexicon = opt.hold_out = true;
    else if (a == "--context") {
      std::string v = value();
      opt.have_context_params =
          std::sscanf(v.c_str(), "%f,%u,%f,%f,%f,%f,%f", &opt.lm_weight, &opt.context_candidates,
                      &opt.vowel_long_missing, &opt.vowel_missing[0], &opt.vowel_missing[1],
                      &opt.vowel_missing[2], &opt.vowel_unwritten) == 7;
      if (!opt.have_context_params || opt.context_candidates == 0 || opt.context_candidates > 64) {
        std::fprintf(stderr, "words-train: --context needs LM,CANDIDATES,LONG,A,I,U,UNWRITTEN\n");
        return 2;
      }
    } else {
      std::fprintf(stderr, "words-train: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (opt.data_dir.empty() || opt.output.empty()) {
    std::fprintf(stderr,
                 "usage: words-train --data DIR --out FILE [--word-list FILE]... "
                 "[--word-list-limit N] [--latin FILE]... [--hold-out | --hold-out-pairs] "
                 "[--hold-out-dev | --hold-out-dev-lexicon] [--context LM,N,LONG,A,I,U,UNWRITTEN] "
                 "[--quiet]\n");
    return 2;
  }
  lomvar::words::train::TrainReport rep;
  std::string error;
  if (!lomvar::words::train::train_model(opt, rep, &error)) {
    std::fprintf(stderr, "words-train: %s\n", error.c_str());
    return 1;
  }
  for (const auto& w : rep.warnings) std::fprintf(stderr, "words-train: warning: %s\n", w.c_str());
  if (!quiet)
    std::printf(
        "words-train: %zu written pairs (%zu held out), %zu generated pairs, %zu list words, "
        "%zu lexicon words, %zu graphones, %zu bigrams, %zu trigrams, %zu unaligned; "
        "%zu messages (%zu training: %zu word pairs, %zu words for the n-gram) -> %s\n",
        rep.written_pairs, rep.held_out_pairs, rep.generated_pairs, rep.word_list_words,
        rep.lexicon_words, rep.graphones, rep.bigrams, rep.trigrams, rep.unaligned, rep.messages,
        rep.training_messages, rep.message_pairs, rep.context_words, opt.output.c_str());
  return 0;
}

// words-eval: the word model's accuracy on the held-out words of data/pairs and its word error
// rate on held-out chat messages, computed from the data and the models on every run.
//   words-eval [--model FILE] [--closed FILE] [--shipped FILE] [--data DIR] [--errors]
//              [--floor TOP1,TOP5] [--tune-vowels] [--tune-context]
// Two figures for the held-out words:
// - open vocabulary (--model, trained with --hold-out): the held-out words are in nothing the
//   model learnt, neither a pair (written, generated or from a message) nor the lexicon, its
//   generated forms, the word list or the word n-gram: the figure for words the model never saw;
// - closed vocabulary (--closed, trained with --hold-out-pairs): out of the pairs only, the
//   lexicon still knows them.
// The held-out messages (one in ten of data/messages, by a fixed hash; they train nothing) and
// the older test set data/heldout/messages.tsv are converted line by line by the shipped model
// and the open one, with and without the line context. --floor makes the status 1 when the
// open-vocabulary top-1 or top-5 (all regions, in percent) is below the given floor.
// --tune-vowels chooses the vowel-evidence weights on the development words (--model trained
// with --hold-out-dev, --open-dev FILE with --hold-out-dev-lexicon); --tune-context the line
// search's on the development messages (the shipped model and --open-dev FILE).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/translit.h"
#include "tools/words-train/messages.h"
#include "tools/words-train/trainer.h"
#include "words/arabic.h"
#include "words/words.h"

namespace {

using namespace lomvar::words;

// Counts how often the wanted word is the first candidate or among the first five, once byte for
// byte and once after loose_fold. An exact match is also a loose one, so the loose counts are
// never below the exact ones.
struct Tally {
  size_t n = 0, top1 = 0, top5 = 0, loose1 = 0, loose5 = 0;
  void add(const std::vector<Scored>& cands, const std::string& want) {
    // Counted before looking at the candidates, so a word with an empty list is a miss and still
    // weighs in the percentages.
    ++n;
    std::string lw = loose_fold(want);
    for (size_t i = 0; i < cands.size() && i < 5; ++i) {
      bool exact = cands[i].arabic == want, loose = loose_fold(cands[i].arabic) == lw;
      if (i == 0) {
        top1 += exact;
        loose1 += loose;
      }
      if (exact) {
        ++top5;
        // Stopping here keeps a repeated candidate from counting twice. Loose hits in the top five
        // have their own loop because a loose match may come earlier than the exact one, or
        // without it.
        break;
      }
    }
    for (size_t i = 0; i < cands.size() && i < 5; ++i)
      if (loose_fold(cands[i].arabic) == lw) {
        ++loose5;
        break;
      }
  }
};

// An empty set gives 0 instead of a division by zero. Used for error rates too, where a may exceed
// n and the result pass 100.
double pct(size_t a, size_t n) {
  return n ? 100.0 * static_cast<double>(a) / static_cast<double>(n) : 0.0;
}

void row(const char* name, const Tally& t) {
  std::printf("| %-34s | %5zu | %5.1f | %5.1f | %6.1f | %6.1f |\n", name, t.n, pct(t.top1, t.n),
              pct(t.top5, t.n), pct(t.loose1, t.n), pct(t.loose5, t.n));
}

// The character table with every question answered the best possible way: the word counts as
// right when some choice of answers gives it.
std::vector<Scored> char_table_ideal(const std::string& franco, const std::string& want) {
  // Counts the letters that can raise a question. The cap of 12 limits the search to 4096
  // conversions for one word.
  size_t k = 0;
  for (char c : franco) k += c == 'u' || c == 'z' || c == '2' || c == 'e';
  k = std::min<size_t>(k, 12);
  std::string best, lw = loose_fold(want);
  // Each mask is one set of answers, with bit 0 for the first question. With k = 2, mask 2 answers
  // no and then yes. Questions beyond the k-th read zero bits and get no; the limit of 31 keeps
  // the shift within the width of unsigned.
  for (unsigned mask = 0; mask < (1u << k); ++mask) {
    unsigned bit = 0;
    std::string out = lomvar::transliterate(franco, [&](const lomvar::Question&) {
      return ((mask >> std::min<unsigned>(bit++, 31)) & 1) != 0;
    });
    if (out == want) return {{out, 0}};
    // Without an exact match, the first output is kept until one that matches loosely replaces it,
    // so the loose columns are also measured at their best.
    if (best.empty() || (loose_fold(out) == lw && loose_fold(best) != lw)) best = out;
  }
  return {{best, 0}};
}

// The words of a line for the word error rate: punctuation around a word (ASCII or Arabic) is
// not part of it, so that "لاباس?" and "لاباس؟" are the same word.
std::vector<std::string> split_words(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string w;
  auto strip = [](std::string& x) {
    static const std::string_view kArabic[] = {"\xD8\x8C", "\xD8\x9B", "\xD8\x9F"};  // ، ؛ ؟
    for (bool again = true; again && !x.empty();) {
      again = false;
      for (std::string_view p : kArabic) {
        if (x.starts_with(p)) x.erase(0, p.size()), again = true;
        if (x.ends_with(p)) x.erase(x.size() - p.size()), again = true;
      }
      if (!x.empty() && std::strchr("!\"(),.:;?", x.front())) x.erase(0, 1), again = true;
      if (!x.empty() && std::strchr("!\"(),.:;?", x.back())) x.pop_back(), again = true;
    }
  };
  while (in >> w) {
    strip(w);
    if (!w.empty()) out.push_back(w);
  }
  return out;
}

// Counts the fewest word insertions, deletions and replacements that turn a into b, keeping just
// two rows of the table. From "x y" to "x z y" the result is 1.
size_t edit_distance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  // Row zero: reaching j words from nothing takes j insertions, which is also the answer when a is
  // empty.
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j)
      cur[j] =
          std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    // The finished row becomes prev, which is why the result is read from prev and not from cur.
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

struct LineTally {
  size_t words = 0, errors = 0, loose_errors = 0, lines = 0;
  void add(const std::string& out, const std::string& arabic) {
    auto hyp = split_words(out), ref = split_words(arabic);
    ++lines;
    words += ref.size();
    errors += edit_distance(hyp, ref);
    auto fold = [](std::vector<std::string> v) {
      for (auto& w : v)
        if (auto a = arabic_from_utf8(w)) w = loose_fold(*a);
      return v;
    };
    loose_errors += edit_distance(fold(hyp), fold(ref));
  }
};

std::unique_ptr<Converter> load_or_exit(const std::string& path) {
  std::string error;
  auto c = Converter::load(path, &error);
  if (!c) {
    std::fprintf(stderr, "words-eval: %s\n", error.c_str());
    std::exit(2);
  }
  return c;
}

using MessageList = std::vector<std::pair<std::string, std::string>>;

// The old test set: whole messages, never trained on.
MessageList read_test_messages(const std::string& file) {
  MessageList out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
    out.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return out;
}

LineTally convert_all(const Converter& c, const MessageList& messages, bool context,
                      bool show_errors = false, bool profiles = true) {
  ConvertOptions o;
  o.context = context;
  o.profiles = profiles;
  LineTally t;
  for (auto& [franco, arabic] : messages) {
    std::string out = c.convert(franco, o);
    t.add(out, arabic);
    if (show_errors && out != arabic)
      std::fprintf(stderr, "MSG\t%s\n   \t%s\n", out.c_str(), arabic.c_str());
  }
  return t;
}

// Chooses the vowel-evidence weights on the development words: a coordinate search from no
// evidence, each weight in turn over a grid, for the sum of top-1 and top-5, until a round
// changes nothing.
// The figure is the mean over a model that still has the development words in its lexicon
// (trained with --hold-out-dev) and one that has them nowhere (--hold-out-dev-lexicon), so that
// the weights serve known and unknown words alike.
void tune_vowels(const ModelFile& m, const ModelFile& open,
                 const std::vector<train::WrittenPair>& pairs) {
  std::vector<const train::WrittenPair*> dev;
  for (const auto& p : pairs)
    if (is_dev_word(p.arabic)) dev.push_back(&p);
  auto measure = [&](const ContextParams& p) {
    RankOptions o;
    o.vowels = &p;
    Tally t;
    for (const auto* d : dev) {
      t.add(decode_word(m, d->franco, 5, o), d->arabic);
      t.add(decode_word(open, d->franco, 5, o), d->arabic);
    }
    return std::make_pair(pct(t.top1, t.n), pct(t.top5, t.n));
  };
  ContextParams best = context_params(m);
  float* weights[] = {&best.vowel_long_missing, &best.vowel_missing[0], &best.vowel_missing[1],
                      &best.vowel_missing[2], &best.vowel_unwritten};
  const char* names[] = {"long", "a", "i", "u", "unwritten"};
  for (float* w : weights) *w = 0;
  auto [top1, top5] = measure(best);
  std::printf("no vowel evidence: %zu dev words, top1 %.2f top5 %.2f\n", dev.size(), top1, top5);
  const float grid[] = {0, -0.1f, -0.2f, -0.3f, -0.5f, -0.75f, -1, -1.5f, -2, -3};
  for (int round = 0; round < 4; ++round) {
    bool changed = false;
    for (size_t i = 0; i < 5; ++i) {
      for (float g : grid) {
        ContextParams p = best;
        float* w = reinterpret_cast<float*>(
            reinterpret_cast<char*>(&p) +
            (reinterpret_cast<char*>(weights[i]) - reinterpret_cast<char*>(&best)));
        if (*w == g) continue;
        *w = g;
        auto [t1, t5] = measure(p);
        if (t1 + t5 > top1 + top5 + 1e-9) {
          best = p;
          top1 = t1;
          top5 = t5;
          changed = true;
          std::printf("round %d: %s %.2f: top1 %.2f top5 %.2f\n", round, names[i], g, t1, t5);
        }
      }
    }
    if (!changed) break;
  }
  std::printf("best vowels: long %.2f a %.2f i %.2f u %.2f unwritten %.2f: top1 %.2f top5 %.2f\n",
              best.vowel_long_missing, best.vowel_missing[0], best.vowel_missing[1],
              best.vowel_missing[2], best.vowel_unwritten, top1, top5);
}

// Chooses the line search's weights on the development messages: the mean word error rate of
// the shipped model and of one that has the development words nowhere (trained with
// --hold-out-dev-lexicon), so that the weights serve lines of known and unknown words alike.
void tune_context(Converter& c, Converter& open, const MessageList& dev) {
  ContextParams base = c.context_params(), best = base;
  double best_wer = 1e9;
  const uint32_t counts[] = {1, 2, 3, 4};
  const float weights[] = {0.5f, 1.0f, 2.0f, 3.0f, 4.0f};
  const float gaps[] = {2.0f, 3.0f, 5.0f};
  const float unknown[] = {0.0f, 0.5f, 1.0f, 2.0f, 3.0f};
  for (uint32_t k : counts)
    for (float lm : weights)
      for (float gap : gaps)
        for (float unk : unknown) {
          if (k == 1 && (lm != weights[0] || gap != gaps[0] || unk != unknown[0])) continue;
          ContextParams p = base;
          p.candidates = k;
          p.lm_weight = lm;
          p.max_gap = gap;
          p.unknown_bonus = unk;
          c.set_context_params(p);
          open.set_context_params(p);
          LineTally t = convert_all(c, dev, true), o = convert_all(open, dev, true);
          double wer = (pct(t.errors, t.words) + pct(o.errors, o.words)) / 2;
          std::printf(
              "context %u %.2f %.1f %.1f: %zu dev lines, %zu words, WER %.2f%% (%.2f%% / %.2f%%)\n",
              k, lm, gap, unk, t.lines, t.words, wer, pct(t.errors, t.words),
              pct(o.errors, o.words));
          if (wer < best_wer - 1e-9) {
            best_wer = wer;
            best = p;
          }
        }
  c.set_context_params(base);
  open.set_context_params(base);
  std::printf("best context: candidates %u lm %.2f gap %.1f unknown %.1f (mean WER %.2f%%)\n",
              best.candidates, best.lm_weight, best.max_gap, best.unknown_bonus, best_wer);
}

}  // namespace

int main(int argc, char** argv) {
  std::string model_path = WORDS_EVAL_MODEL, closed_path = WORDS_EVAL_CLOSED_MODEL,
              shipped_path = Converter::find_model(), data = "data", open_dev_path;
  bool show_errors = false, tune_v = false, tune_c = false;
  std::vector<std::string> words;  // --word: show the scored candidates of these words only
  // --dev: score the development words with weights "base,slope,generated,list,written,oov"
  // (for choosing the rank weights on a model trained with --hold-out-dev), top-1/top-5 only.
  bool dev = false, floors = false;
  double floor1 = 0, floor5 = 0;
  std::string weight_text;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--model" && i + 1 < argc)
      model_path = argv[++i];
    else if (a == "--closed" && i + 1 < argc)
      closed_path = argv[++i];
    else if (a == "--data" && i + 1 < argc)
      data = argv[++i];
    else if (a == "--shipped" && i + 1 < argc)
      shipped_path = argv[++i];
    else if (a == "--errors")
      show_errors = true;
    else if (a == "--word" && i + 1 < argc)
      words.push_back(argv[++i]);
    else if (a == "--dev")
      dev = true;
    else if (a == "--weights" && i + 1 < argc)
      weight_text = argv[++i];
    else if (a == "--open-dev" && i + 1 < argc)
      open_dev_path = argv[++i];
    else if (a == "--tune-vowels")
      tune_v = true;
    else if (a == "--tune-context")
      tune_c = true;
    else if (a == "--floor" && i + 1 < argc &&
             std::sscanf(argv[++i], "%lf,%lf", &floor1, &floor5) == 2)
      floors = true;
    else {
      std::fprintf(stderr,
                   "usage: words-eval [--model FILE] [--closed FILE] [--shipped FILE] [--data DIR] "
                   "[--errors] [--floor TOP1,TOP5] [--tune-vowels] [--tune-context] "
                   "[--word W]...\n");
      return 2;
    }
  }
  std::string error;
  auto conv = load_or_exit(model_path);
  for (const auto& w : words) {
    for (const Scored& c : decode_word(conv->model(), normalize_franco(w), 10))
      std::printf("%s\t%s\t%.2f\tclass %d\n", w.c_str(), arabic_to_utf8(c.arabic).c_str(), c.score,
                  lexicon_class(conv->model(), c.arabic));
  }
  if (!words.empty()) return 0;
  std::vector<train::WrittenPair> pairs;
  std::vector<train::Message> all_messages;
  std::vector<std::string> warnings;
  if (!train::read_written_pairs(data, pairs, warnings, &error) ||
      !train::read_messages(data, all_messages, warnings, &error)) {
    std::fprintf(stderr, "words-eval: %s\n", error.c_str());
    return 2;
  }
  if (tune_v) {
    if (open_dev_path.empty()) {
      std::fprintf(stderr, "words-eval: --tune-vowels needs --open-dev FILE\n");
      return 2;
    }
    auto open_dev = load_or_exit(open_dev_path);
    tune_vowels(conv->model(), open_dev->model(), pairs);
    return 0;
  }
  if (tune_c) {
    MessageList dev_messages;
    for (const auto& m : all_messages)
      if (m.split == train::MessageSplit::kDev) dev_messages.emplace_back(m.franco, m.arabic);
    if (open_dev_path.empty()) {
      std::fprintf(stderr, "words-eval: --tune-context needs --open-dev FILE\n");
      return 2;
    }
    auto shipped = load_or_exit(shipped_path);
    auto open_dev = load_or_exit(open_dev_path);
    tune_context(*shipped, *open_dev, dev_messages);
    return 0;
  }
  const ModelFile& m = conv->model();
  if (dev) {
    RankWeights w = m.weights;
    float base = 0, slope = 0;
    if (std::sscanf(weight_text.c_str(), "%f,%f,%f,%f,%f,%f", &base, &slope, &w.generated_form,
                    &w.word_list, &w.written_spelling, &w.not_in_lexicon) != 6) {
      std::fprintf(stderr,
                   "words-eval: --dev needs --weights base,slope,generated,list,written,oov\n");
      return 2;
    }
    for (int c = 1; c < 8; ++c) w.in_lexicon[c] = base - slope * static_cast<float>(c - 1);
    RankOptions o;
    o.weights = &w;
    Tally t;
    for (const auto& p : pairs)
      if (is_dev_word(p.arabic)) t.add(decode_word(m, p.franco, 5, o), p.arabic);
    std::printf("%s\t%zu\t%.2f\t%.2f\n", weight_text.c_str(), t.n, pct(t.top1, t.n),
                pct(t.top5, t.n));
    return 0;
  }
  auto closed = load_or_exit(closed_path);
  const ModelFile& cm = closed->model();
  RankOptions full, alone, flat;
  alone.use_lexicon = false;
  flat.use_frequency = false;
  std::map<std::string, Tally> open_by, closed_by, baseline_by, open_profile_by, open_none_by;
  // The regional profiles: each open-vocabulary word read with its region's profile and with
  // none (the rows above read it as the converter's candidates() does, with the profile its own
  // spelling makes clear, if any).
  DialectTables tables;
  if (!tables.load(m, &error)) {
    std::fprintf(stderr, "words-eval: %s\n", error.c_str());
    return 2;
  }
  Tally open_all, closed_all, baseline, t_alone, t_flat;
  for (const auto& p : pairs) {
    if (!is_held_out(p.arabic)) continue;
    auto cands = decode_word(m, p.franco, 5, full);
    open_all.add(cands, p.arabic);
    open_by[p.dialect].add(cands, p.arabic);
    RankOptions own, none;
    own.dialect = none.dialect = &tables;
    own.profile = profile_of_region(p.dialect);
    open_profile_by[p.dialect].add(decode_word(m, p.franco, 5, own), p.arabic);
    open_none_by[p.dialect].add(decode_word(m, p.franco, 5, none), p.arabic);
    auto ccands = decode_word(cm, p.franco, 5, full);
    closed_all.add(ccands, p.arabic);
    closed_by[p.dialect].add(ccands, p.arabic);
    if (show_errors && (cands.empty() || cands[0].arabic != p.arabic))
      std::fprintf(stderr, "%s\t%s\t%s\t%s\n", p.dialect.c_str(), p.franco.c_str(),
                   arabic_to_utf8(p.arabic).c_str(),
                   cands.empty() ? "-" : arabic_to_utf8(cands[0].arabic).c_str());
    auto base = char_table_ideal(p.franco, p.arabic);
    baseline.add(base, p.arabic);
    baseline_by[p.dialect].add(base, p.arabic);
    t_alone.add(decode_word(cm, p.franco, 5, alone), p.arabic);
    t_flat.add(decode_word(cm, p.franco, 5, flat), p.arabic);
  }
  std::printf("Held-out words (%s)\n  open vocabulary: %s\n  closed vocabulary: %s\n\n",
              data.c_str(), model_path.c_str(), closed_path.c_str());
  std::printf("| %-34s | %5s | %5s | %5s | %5s | %5s |\n", "set", "words", "top1", "top5", "loose1",
              "loose5");
  std::printf("|%s|-------|-------|-------|--------|--------|\n", std::string(36, '-').c_str());
  row("open: all", open_all);
  for (auto& [d, t] : open_by) row(("open: " + d).c_str(), t);
  for (auto& [d, t] : open_none_by) row(("open, no profile: " + d).c_str(), t);
  for (auto& [d, t] : open_profile_by) row(("open, its profile: " + d).c_str(), t);
  row("closed: all", closed_all);
  for (auto& [d, t] : closed_by) row(("closed: " + d).c_str(), t);
  row("char table, ideal: all", baseline);
  for (auto& [d, t] : baseline_by) row(("char table, ideal: " + d).c_str(), t);
  row("closed ablation: model alone", t_alone);
  row("closed ablation: + lexicon", t_flat);
  row("closed ablation: + frequency", closed_all);

  // Running text: the held-out messages by region, and the old test set.
  auto shipped = load_or_exit(shipped_path);
  std::map<std::string, MessageList> held_by;
  MessageList held_all;
  for (const auto& msg : all_messages)
    if (msg.split == train::MessageSplit::kHeldOut) {
      held_by[msg.region].emplace_back(msg.franco, msg.arabic);
      held_all.emplace_back(msg.franco, msg.arabic);
    }
  std::string test_file = data + "/heldout/messages.tsv";
  MessageList test_set = read_test_messages(test_file);
  std::printf(
      "\nLine word error rate (exact / loose, %%) of held-out messages (%s/messages, %zu of "
      "%zu messages), and of %s; shipped model %s\n\n",
      data.c_str(), held_all.size(), all_messages.size(), test_file.c_str(), shipped_path.c_str());
  std::printf("| %-26s | %5s | %5s | %13s | %13s | %13s | %13s | %13s |\n", "set", "lines", "words",
              "shipped", "shipped+ctx", "open", "open+ctx", "open+ctx-prof");
  std::printf(
      "|%s|-------|-------|---------------|---------------|---------------|-------------"
      "--|---------------|\n",
      std::string(28, '-').c_str());
  auto line_row = [&](const std::string& name, const MessageList& msgs) {
    if (msgs.empty()) return;
    LineTally t[5] = {convert_all(*shipped, msgs, false), convert_all(*shipped, msgs, true),
                      convert_all(*conv, msgs, false), convert_all(*conv, msgs, true),
                      convert_all(*conv, msgs, true, false, false)};
    std::printf("| %-26s | %5zu | %5zu |", name.c_str(), t[0].lines, t[0].words);
    for (auto& x : t)
      std::printf(" %5.1f / %5.1f |", pct(x.errors, x.words), pct(x.loose_errors, x.words));
    std::printf("\n");
  };
  line_row("held-out messages: all", held_all);
  for (auto& [r, msgs] : held_by) line_row("held-out messages: " + r, msgs);
  line_row("test set (heldout/)", test_set);
  if (show_errors) convert_all(*shipped, held_all, true, true);

  if (floors) {
    double t1 = pct(open_all.top1, open_all.n), t5 = pct(open_all.top5, open_all.n);
    if (t1 < floor1 || t5 < floor5) {
      std::printf(
          "\nopen-vocabulary top-1 %.1f%% / top-5 %.1f%% is below the floor %.1f%% / %.1f%%\n", t1,
          t5, floor1, floor5);
      return 1;
    }
    std::printf("\nopen-vocabulary top-1 %.1f%% / top-5 %.1f%% holds the floor %.1f%% / %.1f%%\n",
                t1, t5, floor1, floor5);
  }
  return 0;
}

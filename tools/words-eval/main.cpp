// words-eval: the word model's accuracy on the held-out words of data/pairs (never trained on)
// and its word error rate on the held-out chat messages, computed from the data and the model
// on every run.
//   words-eval [--model FILE] [--shipped FILE] [--data DIR] [--errors]
// --model is the model trained without the held-out words (the word table is measured on it),
// --shipped the model trained on everything (the messages are measured on both).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/translit.h"
#include "tools/words-train/trainer.h"
#include "words/arabic.h"
#include "words/words.h"

namespace {

using namespace lomvar::words;

struct Tally {
  size_t n = 0, top1 = 0, top5 = 0, loose1 = 0, loose5 = 0;
  void add(const std::vector<Scored>& cands, const std::string& want) {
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

double pct(size_t a, size_t n) {
  return n ? 100.0 * static_cast<double>(a) / static_cast<double>(n) : 0.0;
}

void row(const char* name, const Tally& t) {
  std::printf("| %-28s | %5zu | %5.1f | %5.1f | %5.1f | %5.1f |\n", name, t.n, pct(t.top1, t.n),
              pct(t.top5, t.n), pct(t.loose1, t.n), pct(t.loose5, t.n));
}

// The character table with every question answered the best possible way: the word counts as
// right when some choice of answers gives it.
std::vector<Scored> char_table_ideal(const std::string& franco, const std::string& want) {
  size_t k = 0;
  for (char c : franco) k += c == 'u' || c == 'z' || c == '2' || c == 'e';
  k = std::min<size_t>(k, 12);
  std::string best, lw = loose_fold(want);
  for (unsigned mask = 0; mask < (1u << k); ++mask) {
    unsigned bit = 0;
    std::string out = lomvar::transliterate(franco, [&](const lomvar::Question&) {
      return ((mask >> std::min<unsigned>(bit++, 31)) & 1) != 0;
    });
    if (out == want) return {{out, 0}};
    if (best.empty() || (loose_fold(out) == lw && loose_fold(best) != lw)) best = out;
  }
  return {{best, 0}};
}

std::vector<std::string> split_words(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

size_t edit_distance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j)
      cur[j] =
          std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

// Word error rate (exact, loose) of converted messages against their Arabic.
std::pair<double, double> message_wer(const Converter& c,
                                      const std::vector<std::pair<std::string, std::string>>& msgs,
                                      const ConvertOptions& o) {
  size_t ref_words = 0, errors = 0, loose_errors = 0;
  auto fold = [](std::vector<std::string> v) {
    for (auto& w : v)
      if (auto a = arabic_from_utf8(w)) w = loose_fold(*a);
    return v;
  };
  // Punctuation is left out: the message files keep Latin ? and , after Arabic words.
  auto words = [](const std::string& text) {
    std::vector<std::string> out;
    for (std::string w : split_words(text)) {
      for (const char* p : {"?", ",", ";", ".", "!", ":", "\xD8\x9F", "\xD8\x8C", "\xD8\x9B"})
        while (w.size() > std::strlen(p) &&
               w.compare(w.size() - std::strlen(p), std::string::npos, p) == 0)
          w.resize(w.size() - std::strlen(p));
      out.push_back(w);
    }
    return out;
  };
  for (auto& [franco, arabic] : msgs) {
    auto hyp = words(c.convert(franco, o)), ref = words(arabic);
    ref_words += ref.size();
    errors += edit_distance(hyp, ref);
    loose_errors += edit_distance(fold(hyp), fold(ref));
  }
  return {pct(errors, ref_words), pct(loose_errors, ref_words)};
}

}  // namespace

int main(int argc, char** argv) {
  std::string model_path = WORDS_EVAL_MODEL, shipped_path = Converter::find_model(), data = "data";
  bool show_errors = false;
  std::vector<std::string> words;  // --word: show the scored candidates of these words only
  // --dev: score the development words with weights "base,slope,generated,list,written,oov"
  // (for choosing the rank weights on a model trained with --hold-out-dev), top-1/top-5 only.
  bool dev = false;
  std::string weight_text;
  std::string profile_weights;  // --profile-weights scale,regional,other
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--model" && i + 1 < argc)
      model_path = argv[++i];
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
    else if (a == "--profile-weights" && i + 1 < argc)
      profile_weights = argv[++i];
    else {
      std::fprintf(stderr,
                   "usage: words-eval [--model FILE] [--shipped FILE] [--data DIR] [--errors] "
                   "[--word W]...\n");
      return 2;
    }
  }
  std::string error;
  auto conv = Converter::load(model_path, &error);
  if (!conv) {
    std::fprintf(stderr, "words-eval: %s\n", error.c_str());
    return 2;
  }
  for (const auto& w : words) {
    for (const Scored& c : decode_word(conv->model(), normalize_franco(w), 10))
      std::printf("%s\t%s\t%.2f\tclass %d\n", w.c_str(), arabic_to_utf8(c.arabic).c_str(), c.score,
                  lexicon_class(conv->model(), c.arabic));
  }
  if (!words.empty()) return 0;
  std::vector<train::WrittenPair> pairs;
  std::vector<std::string> warnings;
  if (!train::read_written_pairs(data, pairs, warnings, &error)) {
    std::fprintf(stderr, "words-eval: %s\n", error.c_str());
    return 2;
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
  RankOptions full, alone, flat, open;
  alone.use_lexicon = false;
  flat.use_frequency = false;
  open.hide_from_lexicon = [](std::string_view w) { return is_held_out(w); };
  std::map<std::string, Tally> by_dialect, baseline_by_dialect;
  Tally all, baseline, t_alone, t_flat, t_open;
  for (const auto& p : pairs) {
    if (!is_held_out(p.arabic)) continue;
    auto cands = decode_word(m, p.franco, 5, full);
    all.add(cands, p.arabic);
    by_dialect[p.dialect].add(cands, p.arabic);
    if (show_errors && (cands.empty() || cands[0].arabic != p.arabic))
      std::fprintf(stderr, "%s\t%s\t%s\t%s\n", p.dialect.c_str(), p.franco.c_str(),
                   arabic_to_utf8(p.arabic).c_str(),
                   cands.empty() ? "-" : arabic_to_utf8(cands[0].arabic).c_str());
    auto base = char_table_ideal(p.franco, p.arabic);
    baseline.add(base, p.arabic);
    baseline_by_dialect[p.dialect].add(base, p.arabic);
    t_alone.add(decode_word(m, p.franco, 5, alone), p.arabic);
    t_flat.add(decode_word(m, p.franco, 5, flat), p.arabic);
    t_open.add(decode_word(m, p.franco, 5, open), p.arabic);
  }
  // Regional profiles: each held-out word read with no profile, with its region's profile, and
  // with the profile its own spelling points to.
  DialectTables tables;
  if (!tables.load(m, &error)) {
    std::fprintf(stderr, "words-eval: %s\n", error.c_str());
    return 2;
  }
  if (!profile_weights.empty() &&
      std::sscanf(profile_weights.c_str(), "%f,%f,%f", &tables.reading_scale, &tables.regional_word,
                  &tables.other_regions_word) != 3) {
    std::fprintf(stderr, "words-eval: --profile-weights takes scale,regional,other\n");
    return 2;
  }
  std::map<std::string, std::array<Tally, 5>> by_profile;
  for (const auto& p : pairs) {
    if (!is_held_out(p.arabic)) continue;
    int own = profile_of_region(p.dialect);
    auto& t = by_profile[p.dialect];
    RankOptions none, fixed, guessed;
    none.dialect = fixed.dialect = guessed.dialect = &tables;
    fixed.profile = own;
    DialectEvidence e;
    add_word_evidence(m, tables, p.franco, e);
    guessed.profile = choose_profile(tables, e);
    t[0].add(decode_word(m, p.franco, 5, none), p.arabic);
    t[1].add(decode_word(m, p.franco, 5, fixed), p.arabic);
    t[2].add(decode_word(m, p.franco, 5, guessed), p.arabic);
    none.hide_from_lexicon = fixed.hide_from_lexicon = open.hide_from_lexicon;
    t[3].add(decode_word(m, p.franco, 5, none), p.arabic);
    t[4].add(decode_word(m, p.franco, 5, fixed), p.arabic);
  }

  std::printf("Held-out words (%s), model %s\n\n", data.c_str(), model_path.c_str());
  std::printf("| %-28s | %5s | %5s | %5s | %5s | %5s |\n", "set", "words", "top1", "top5", "loose1",
              "loose5");
  std::printf("|%s|-------|-------|-------|-------|-------|\n", std::string(30, '-').c_str());
  row("all (word model)", all);
  for (auto& [d, t] : by_dialect) row((d + " (word model)").c_str(), t);
  row("all (char table, ideal)", baseline);
  for (auto& [d, t] : baseline_by_dialect) row((d + " (char table, ideal)").c_str(), t);
  row("ablation: model alone", t_alone);
  row("ablation: + lexicon", t_flat);
  row("ablation: + frequency", all);
  row("open: held-out not in lexicon", t_open);
  for (auto& [d, t] : by_profile) {
    row((d + " (no profile)").c_str(), t[0]);
    row((d + " (its profile)").c_str(), t[1]);
    row((d + " (profile from word)").c_str(), t[2]);
    row((d + " open, no profile").c_str(), t[3]);
    row((d + " open, its profile").c_str(), t[4]);
  }

  // Running text, on both models.
  std::string msg_file = data + "/heldout/messages.tsv";
  std::vector<std::pair<std::string, std::string>> messages;
  {
    std::ifstream in(msg_file);
    if (!in) {
      std::fprintf(stderr, "words-eval: cannot read %s\n", msg_file.c_str());
      return 2;
    }
    std::string line;
    while (std::getline(in, line)) {
      size_t tab = line.find('\t');
      if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
      messages.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
  }
  // Chat messages by region (data/messages/<region>.tsv), on the model without the held-out
  // words: profiles off, inferred, and fixed to the region's own.
  {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(data + "/messages", ec))
      if (e.path().extension() == ".tsv") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    if (!files.empty())
      std::printf("\nMessages by region, WER exact / loose: no profile | auto | its profile\n");
    for (const auto& f : files) {
      std::string region = std::filesystem::path(f).stem().string();
      std::ifstream in(f);
      std::vector<std::pair<std::string, std::string>> msgs;
      std::string line;
      while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
        msgs.emplace_back(line.substr(0, tab), line.substr(tab + 1));
      }
      ConvertOptions off, autop, own;
      off.profiles = false;
      int p = profile_of_region(region);
      if (p >= 0) own.dialect = static_cast<Dialect>(p + 1);
      std::printf("  %-12s %4zu messages:", region.c_str(), msgs.size());
      for (const ConvertOptions* o : {&off, &autop, &own}) {
        auto [exact, loose] = message_wer(*conv, msgs, *o);
        std::printf("  %5.1f%% / %5.1f%%", exact, loose);
      }
      std::printf("\n");
    }
  }

  auto shipped = Converter::load(shipped_path, &error);
  if (!shipped) {
    std::fprintf(stderr, "words-eval: %s\n", error.c_str());
    return 2;
  }
  std::printf("\nRunning text (%s, %zu messages):\n", msg_file.c_str(), messages.size());
  for (const Converter* c : {conv.get(), shipped.get()}) {
    size_t ref_words = 0, errors = 0, loose_errors = 0;
    for (auto& [franco, arabic] : messages) {
      std::string out = c->convert(franco);
      auto hyp = split_words(out), ref = split_words(arabic);
      ref_words += ref.size();
      errors += edit_distance(hyp, ref);
      auto fold = [](std::vector<std::string> v) {
        for (auto& w : v)
          if (auto a = arabic_from_utf8(w)) w = loose_fold(*a);
        return v;
      };
      loose_errors += edit_distance(fold(hyp), fold(ref));
      if (show_errors && c == shipped.get() && out != arabic)
        std::fprintf(stderr, "MSG\t%s\n   \t%s\n", out.c_str(), arabic.c_str());
    }
    std::printf("  %s: %zu words, WER %.1f%% exact, %.1f%% loose\n", c->model().path().c_str(),
                ref_words, pct(errors, ref_words), pct(loose_errors, ref_words));
  }
  return 0;
}

#include "tools/words-train/trainer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

#include "platform/files/files.h"
#include "tools/words-train/dialect_forms.h"
#include "tools/words-train/franco_spelling.h"
#include "tools/words-train/graphone_model.h"
#include "tools/words-train/messages.h"
#include "tools/words-train/profiles.h"
#include "words/arabic.h"
#include "words/context_model.h"
#include "words/decoder.h"
#include "words/dialect.h"
#include "words/model_file.h"
#include "words/model_writer.h"
#include "words/tokenizer.h"

namespace lomvar::words::train {

namespace {

namespace fs = std::filesystem;

// cls runs from 1, the most common, to 7. It is later ORed with source into one byte, so source
// values must leave the low three bits clear.
struct LexWord {
  int cls;
  uint8_t source;
};

// Keeps the most common class and the most trusted source of a word seen several times.
void add_lexicon(std::map<std::string, LexWord>& lex, const std::string& w, int cls,
                 uint8_t source) {
  // Class and source are minimised separately, so an entry may join the class of one sighting with
  // the source of another. A lower source value counts as more trusted.
  auto [it, fresh] = lex.emplace(w, LexWord{cls, source});
  if (!fresh) {
    it->second.cls = std::min(it->second.cls, cls);
    it->second.source = std::min(it->second.source, source);
  }
}

// Reads the lines of a data file, without comments and blanks, split at tabs.
bool read_rows(const std::string& path,
               std::vector<std::pair<size_t, std::vector<std::string>>>& rows, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string line;
  size_t no = 0;
  while (std::getline(in, line)) {
    // Comments and blank lines count too, so a warning names the line an editor shows.
    ++no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string c;
    while (std::getline(ss, c, '\t')) cols.push_back(c);
    rows.emplace_back(no, std::move(cols));
  }
  return true;
}

// Expects text already passed through normalize_franco; capitals, 0, 1 and anything else outside
// these sets are refused.
bool is_franco_spelling(const std::string& f) {
  if (f.empty() || f.size() > kMaxFrancoWord) return false;
  for (char c : f)
    if (!((c >= 'a' && c <= 'z') || (c >= '2' && c <= '9') || c == '\'' || c == '$')) return false;
  return true;
}

// A word of a Latin word list as the tokeniser looks it up: lower-case ASCII letters and the
// lower-case Latin-1 letters (French accents), nothing else.
bool is_latin_list_word(const std::string& w) {
  for (size_t i = 0; i < w.size(); ++i) {
    char c = w[i];
    if (c >= 'a' && c <= 'z') continue;
    unsigned char next = i + 1 < w.size() ? static_cast<unsigned char>(w[i + 1]) : 0;
    if (static_cast<unsigned char>(c) == 0xC3 && next >= 0xA0 && next <= 0xBF && next != 0xB7) {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

// Chosen on the development words with a model trained without them (words-eval --dev); the
// held-out words played no part. A written spelling cannot be measured that way (no development
// word has one) and keeps a moderate weight.
RankWeights default_weights() {
  RankWeights w{};
  // Class 1 scores 4.0, class 2 3.65 and class 7 1.9; index 0 stays zero.
  for (int c = 1; c < 8; ++c) w.in_lexicon[c] = 4.0f - 0.35f * static_cast<float>(c - 1);
  w.generated_form = -0.8f;
  w.word_list = -1.0f;
  w.written_spelling = 2.5f;
  w.chat_variant = -3.0f;
  w.not_in_lexicon = 0.0f;
  w.beam = 24;
  return w;
}

// The line search's and the vowel evidence's weights. The vowel weights were chosen by
// `words-eval --tune-vowels` on the development words, with a model that still has them in its
// lexicon and one that has them nowhere (mean top-1 58.19% / top-5 88.32% with none, 58.82% /
// 88.44% with these, 2,137 words); the line search's by `words-eval --tune-context` on the
// development messages, the mean of the shipped model and one without the development words,
// regional profiles on (443 messages, 2,419 words: WER 10.05% / 20.79% without context, 9.88% /
// 20.67% with these).
ContextParams chosen_context_params() {
  ContextParams p = default_context_params();
  p.candidates = 3;
  p.lm_weight = 0.5f;
  p.max_gap = 3.0f;
  p.unknown_bonus = 0.5f;
  p.vowel_long_missing = -2.0f;
  p.vowel_missing[0] = p.vowel_missing[1] = p.vowel_missing[2] = 0.0f;
  p.vowel_unwritten = -0.5f;
  return p;
}

// The weight of a word pair of a message in the graphone model's training, as a written pair's;
// chosen on the development messages (WER 19.57% without context and 17.59% with it at 3.0,
// against 19.75% / 17.95% at 2.0 and 20.29% / 18.31% at 1.0, the weight of a generated pair).
// Counting each distinct pair of the messages once instead gave 20.47% / 17.95%.
constexpr float kMessagePairWeight = 3.0f;

// Words seen fewer times in the training messages are the word n-gram's unknown word. Chosen on
// the development messages: 1 (every word kept) gave a mean WER of 20.50%, 2 20.72%, 3 20.78%.
constexpr uint32_t kContextMinCount = 1;

}  // namespace

bool read_written_pairs(const std::string& data_dir, std::vector<WrittenPair>& out,
                        std::vector<std::string>& warnings, std::string* error) {
  std::vector<std::string> pair_files;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(fs::path(data_dir) / "pairs", ec))
    if (e.path().extension() == ".tsv") pair_files.push_back(e.path().string());
  if (ec) {
    *error = "cannot read " + (fs::path(data_dir) / "pairs").string() + ": " + ec.message();
    return false;
  }
  std::sort(pair_files.begin(), pair_files.end());
  for (const auto& file : pair_files) {
    std::vector<std::pair<size_t, std::vector<std::string>>> rows;
    if (!read_rows(file, rows, error)) return false;
    std::string dialect = fs::path(file).stem().string();
    for (auto& [no, cols] : rows) {
      std::optional<std::string> arabic;
      // Accents are read as the converter reads them ("lmécanicien" as "lmecanicien").
      std::string franco = cols.empty() ? "" : normalize_franco(franco_form(cols[0]));
      if (cols.size() >= 2) arabic = arabic_from_utf8(cols[1]);
      if (cols.size() < 2 || !arabic || arabic->empty() || !is_franco_spelling(franco)) {
        warnings.push_back(file + ":" + std::to_string(no) + ": not a Franco<TAB>Arabic pair");
        continue;
      }
      out.push_back({franco, *arabic, dialect});
    }
  }
  return true;
}

bool train_model(const TrainOptions& opt, TrainReport& rep, std::string* error) {
  std::vector<TrainingPair> written, generated;
  std::map<std::string, LexWord> lexicon;
  std::map<std::string, std::map<std::string, uint32_t>> spelled;  // franco -> arabic -> count

  // Which regional profiles' data hold each Arabic word and write each spelling.
  std::map<std::string, uint8_t> regions, spelling_regions;
  std::vector<std::pair<std::string, int>> regional_spellings;

  // Held out of the pairs; held out of the lexicon too (open vocabulary).
  auto out_of_pairs = [&](const std::string& arabic) {
    return ((opt.hold_out || opt.hold_out_pairs) && is_held_out(arabic)) ||
           ((opt.hold_out_dev || opt.hold_out_dev_lexicon) && is_dev_word(arabic));
  };
  auto out_of_lexicon = [&](const std::string& arabic) {
    return (opt.hold_out && is_held_out(arabic)) ||
           (opt.hold_out_dev_lexicon && is_dev_word(arabic));
  };

  // Written pairs, and the pairs of the training messages whose words line up.
  std::vector<WrittenPair> pairs;
  if (!read_written_pairs(opt.data_dir, pairs, rep.warnings, error)) return false;
  std::vector<Message> messages;
  if (!read_messages(opt.data_dir, messages, rep.warnings, error)) return false;
  ContextModelBuilder context;
  rep.messages = messages.size();
  for (const Message& m : messages) {
    if (m.split != MessageSplit::kTraining) continue;
    ++rep.training_messages;
    for (auto& run : arabic_runs(m.arabic)) {
      for (auto& w : run)
        if (out_of_lexicon(w)) w.clear();
      context.add_run(run);
    }
    for (auto& a : aligned_words(m)) {
      if (!is_franco_spelling(a.franco)) continue;
      pairs.push_back({a.franco, a.arabic, m.region});
      ++rep.message_pairs;
    }
  }
  const size_t first_message_pair = pairs.size() - rep.message_pairs;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const WrittenPair& p = pairs[i];
    if (out_of_pairs(p.arabic)) {
      ++rep.held_out_pairs;
      continue;
    }
    const int region = profile_of_region(p.dialect);
    written.push_back(
        {p.franco, p.arabic, i >= first_message_pair ? kMessagePairWeight : 3.0f, region});
    spelled[p.franco][p.arabic]++;
    if (region >= 0) {
      regions[p.arabic] |= static_cast<uint8_t>(1u << region);
      spelling_regions[p.franco] |= static_cast<uint8_t>(1u << region);
      regional_spellings.emplace_back(p.franco, region);
    }
    add_lexicon(lexicon, p.arabic, 5, kFromDialectList);
  }
  rep.written_pairs = written.size();

  // The lexicons (dialect.tsv and the regional ones beside it, in name order) and the forms of
  // their stems. A word listed in several files keeps its most common class and is a stem once.
  std::vector<std::string> lex_files;
  {
    std::error_code ec;
    for (auto& e : fs::directory_iterator(fs::path(opt.data_dir) / "lexicon", ec))
      if (e.path().extension() == ".tsv") lex_files.push_back(e.path().string());
    std::sort(lex_files.begin(), lex_files.end());
  }
  std::vector<std::pair<std::string, Pos>> stems;
  std::vector<int> stem_class;
  std::unordered_map<std::string, size_t> stem_at;
  for (const std::string& lex_file : lex_files) {
    // A regional lexicon (maghrebi.tsv; east.tsv for the regions east of the Maghreb) tags its
    // words with its regions; dialect.tsv and other names tag nothing.
    std::string stem = fs::path(lex_file).stem().string();
    uint8_t file_regions = 0;
    if (stem == "east") {
      for (Dialect d : {Dialect::kEgyptian, Dialect::kLevantine, Dialect::kGulf, Dialect::kIraqi})
        file_regions |= static_cast<uint8_t>(1u << profile_of(d));
    } else if (int r = profile_of_region(stem); r >= 0) {
      file_regions = static_cast<uint8_t>(1u << r);
    }
    std::vector<std::pair<size_t, std::vector<std::string>>> rows;
    if (!read_rows(lex_file, rows, error)) return false;
    for (auto& [no, cols] : rows) {
      std::optional<std::string> arabic;
      Pos pos{};
      int cls = cols.size() >= 2 ? std::atoi(cols[1].c_str()) : 0;
      if (!cols.empty()) arabic = arabic_from_utf8(cols[0]);
      if (cols.size() < 3 || !arabic || arabic->empty() || cls < 1 || cls > 5 ||
          !parse_pos(cols[2], pos)) {
        rep.warnings.push_back(lex_file + ":" + std::to_string(no) +
                               ": not Arabic<TAB>class<TAB>pos");
        continue;
      }
      if (file_regions) regions[*arabic] |= file_regions;
      auto [it, fresh] = stem_at.emplace(*arabic, stems.size());
      if (fresh) {
        if (!out_of_lexicon(*arabic)) lexicon[*arabic] = {cls, kFromDialectList};
        stems.emplace_back(*arabic, pos);
        stem_class.push_back(cls);
      } else {
        stem_class[it->second] = std::min(stem_class[it->second], cls);
        if (!out_of_lexicon(*arabic)) lexicon[*arabic] = {stem_class[it->second], kFromDialectList};
      }
    }
  }
  auto add_generated = [&](const std::string& arabic, size_t spellings) {
    if (out_of_pairs(arabic)) return;
    for (auto& f : franco_spellings(arabic, spellings)) generated.push_back({f, arabic, 1.0f});
  };
  for (size_t s = 0; s < stems.size(); ++s) {
    add_generated(stems[s].first, opt.spellings_per_form + 1);
    for (const Form& f : dialect_forms(stems[s].first, stems[s].second)) {
      if (out_of_lexicon(f.arabic)) continue;
      add_lexicon(lexicon, f.arabic, std::min(7, stem_class[s] + f.extra_rarity),
                  kFromGeneratedForm);
      add_generated(f.arabic, opt.spellings_per_form);
    }
  }

  // The standard word lists: short words first, up to the limit.
  std::vector<std::string> list_words;
  for (const auto& file : opt.word_lists) {
    std::ifstream in(file);
    if (!in) {
      *error = "cannot read " + file + ": " + std::strerror(errno);
      return false;
    }
    std::string line;
    std::getline(in, line);  // the word count
    while (std::getline(in, line)) {
      std::string word = line.substr(0, line.find_first_of("/\t "));
      auto arabic = arabic_from_utf8(word);
      if (!arabic || arabic->size() < 2 || arabic->size() > 7 || lexicon.count(*arabic) ||
          out_of_lexicon(*arabic))
        continue;
      list_words.push_back(*arabic);
    }
  }
  std::stable_sort(list_words.begin(), list_words.end(),
                   [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  list_words.erase(std::unique(list_words.begin(), list_words.end()), list_words.end());
  {
    std::vector<std::string> kept;
    for (auto& w : list_words) {
      if (kept.size() >= opt.word_list_limit) break;
      if (lexicon.count(w)) continue;
      add_lexicon(lexicon, w, 6, kFromWordList);
      kept.push_back(w);
    }
    for (auto& w : kept) add_generated(w, opt.spellings_per_form - 1);
    rep.word_list_words = kept.size();
  }
  rep.generated_pairs = generated.size();

  // The graphone model: EM on the written pairs and a share of the generated ones.
  std::vector<TrainingPair> all = std::move(written);
  size_t em_sample = all.size() + 60000;
  all.insert(all.end(), generated.begin(), generated.end());
  generated.clear();
  GraphoneModel gm = train_graphone_model(all, opt.em_iterations, em_sample);
  rep.graphones = gm.graphones.size();
  rep.bigrams = gm.bigram_count;
  rep.trigrams = gm.trigram_count;
  rep.unaligned = gm.unaligned_pairs;

  std::vector<float> regional = regional_graphone_weights(gm);
  ModelContent content;
  content.graphones = std::move(gm.graphones);
  content.unigrams = std::move(gm.unigrams);
  content.ngrams = std::move(gm.ngrams);
  for (auto& [w, info] : lexicon) content.lexicon[w] = static_cast<uint8_t>(info.source | info.cls);
  rep.lexicon_words = lexicon.size();
  content.spellings = spelled;
  std::unordered_map<std::string, uint8_t> latin_info;
  for (const auto& list : opt.latin_lists) {
    std::ifstream in(list);
    if (!in) {
      *error = "cannot read " + list + ": " + std::strerror(errno);
      return false;
    }
    // Which list a word comes from: French words point to the Maghreb.
    const uint8_t list_bit =
        list.find("french") != std::string::npos ? kFrenchListWord : kEnglishListWord;
    std::string w;
    while (std::getline(in, w)) {
      if (w.size() < 2 || !is_latin_list_word(w)) continue;
      auto [it, fresh] = latin_info.emplace(w, list_bit);
      it->second |= list_bit;
      if (fresh) content.english.push_back(w);
    }
  }
  content.weights = default_weights();
  ModelWriter out;
  out.add_model(content);
  std::vector<float> bounds = graphone_bounds(content.unigrams, content.ngrams);
  out.add(kGraphoneBoundsSection, bounds.data(), bounds.size() * sizeof(float));
  ContextParams cp = chosen_context_params();
  if (opt.have_context_params) {
    cp.lm_weight = opt.lm_weight;
    cp.candidates = opt.context_candidates;
    cp.vowel_long_missing = opt.vowel_long_missing;
    for (int v = 0; v < 3; ++v) cp.vowel_missing[v] = opt.vowel_missing[v];
    cp.vowel_unwritten = opt.vowel_unwritten;
  }
  for (auto& [id, bytes] :
       context.build(cp, opt.context_min_count ? opt.context_min_count : kContextMinCount))
    out.add(id, bytes);
  rep.context_words = context.tokens();

  // What the Latin lists say of their words, and the regional profiles, by the key ids of the
  // tries the writer made of the same keys.
  auto english_id = trie_ids(content.english);
  std::string latin_bytes(english_id.size(), '\0');
  for (auto& [w, id] : english_id) {
    uint8_t info = latin_info[w];
    if (spelled.count(w)) info |= kWrittenFrancoSpelling;
    latin_bytes[id] = static_cast<char>(info);
  }
  std::vector<std::string> lexicon_keys, spelling_keys;
  for (auto& [w, info] : content.lexicon) lexicon_keys.push_back(w);
  for (auto& [f, targets] : content.spellings) spelling_keys.push_back(f);
  auto lexicon_id = trie_ids(lexicon_keys), spelling_id = trie_ids(spelling_keys);
  std::string lexicon_regions(lexicon_id.size(), '\0'),
      spelling_region_bytes(spelling_id.size(), '\0');
  for (auto& [w, mask] : regions)
    if (auto it = lexicon_id.find(w); it != lexicon_id.end())
      lexicon_regions[it->second] = static_cast<char>(mask);
  for (auto& [f, mask] : spelling_regions)
    if (auto it = spelling_id.find(f); it != spelling_id.end())
      spelling_region_bytes[it->second] = static_cast<char>(mask);
  out.add(kLatinInfoSection, latin_bytes);
  out.add(kProfileGraphonesSection, regional.data(), regional.size() * sizeof(float));
  out.add(kProfileLexiconSection, lexicon_regions);
  out.add(kProfileSpellingsSection, spelling_region_bytes);
  out.add(kProfileLettersSection, regional_letter_table(regional_spellings));
  // A new file beside the old model, renamed over it: never rewritten in place.
  return out.write(opt.output, error);
}

}  // namespace lomvar::words::train

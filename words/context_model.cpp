/*
 * Trains, stores and queries a bigram probability table over words. ContextModelBuilder collects
 * counts run by run, then turns them into smoothed log10 probabilities, laid out as four byte
 * sections. ContextModel checks those sections and reads the tables in place, so their bytes must
 * outlive it. Both sides have to agree on the id numbering, the key packing and the slot hash, or
 * lookups miss pairs that are stored.
 */
#include "words/context_model.h"

#include <marisa/agent.h>
#include <marisa/iostream.h>
#include <marisa/keyset.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <unordered_map>

#include "words/model_file.h"

namespace lomvar::words {

namespace {

// Marks of the counts; no converter word starts with a byte below 0xC1.
const std::string kStartWord = "\x01S", kEndWord = "\x01E", kUnknownWord;

// Adding 1 to both ids keeps a real key from being 0, the mark of an empty slot: ids 0 and 0 give
// 1 << 32 | 1.
uint64_t bigram_key(uint32_t prev, uint32_t word) {
  return (uint64_t{prev} + 1) << 32 | (uint64_t{word} + 1);
}

std::string_view section(const ModelFile& m, uint32_t id) {
  return m.section(static_cast<Section>(id));
}

// Kneser-Ney discount from the counts of counts.
double discount(size_t n1, size_t n2) {
  // With 6 pairs seen once and 1 seen twice the result is 6 / (6 + 2) = 0.75. The clamp keeps the
  // discount above 0, so the logarithms taken from it stay finite, and below 1, so a pair seen
  // once keeps some mass of its own.
  if (n1 == 0) return 0.5;
  double d = static_cast<double>(n1) / (static_cast<double>(n1) + 2.0 * static_cast<double>(n2));
  return std::min(0.95, std::max(0.05, d));
}

}  // namespace

ContextParams default_context_params() {
  ContextParams p{};
  p.candidates = 1;
  p.max_gap = 3.0f;
  return p;
}

ContextParams context_params(const ModelFile& m) {
  std::string_view p = section(m, kContextParamsSection);
  ContextParams out = default_context_params();
  if (p.size() == sizeof(ContextParams)) std::memcpy(&out, p.data(), sizeof out);
  return out;
}

bool ContextModel::load(const ModelFile& m, std::string* error) {
  std::string what;
  if (load_sections(section(m, kContextWordsSection), section(m, kContextUnigramsSection),
                    section(m, kContextBigramsSection), section(m, kContextParamsSection), &what))
    return true;
  *error = "the word model " + m.path() + " " + what;
  return false;
}

// The tables are published only after every check has passed; until then, and after a failure,
// unigrams_ is null and empty() is true.
bool ContextModel::load_sections(std::string_view w, std::string_view u, std::string_view b,
                                 std::string_view p, std::string* error) {
  auto fail = [&](const std::string& what) {
    *error = what;
    unigrams_ = nullptr;
    return false;
  };
  unigrams_ = nullptr;
  words_.clear();
  if (p.empty() && u.empty() && b.empty() && w.empty()) return true;  // no context
  if (p.size() != sizeof(ContextParams)) return fail("has damaged context weights");
  std::memcpy(&params_, p.data(), sizeof params_);
  if (params_.candidates == 0 || params_.candidates > 64 || !std::isfinite(params_.lm_weight) ||
      !std::isfinite(params_.max_gap) || !std::isfinite(params_.unknown_bonus))
    return fail("has damaged context weights");
  if (!w.empty()) {
    try {
      words_.map(w.data(), w.size());
    } catch (const marisa::Exception&) {
      return fail("has a damaged context word trie");
    }
  }
  if (words_.num_keys() != params_.vocabulary)
    return fail("has a context vocabulary that does not match its weights");
  // The three extra entries are the start, end and unknown ids. The sum is done in 64 bits so that
  // a huge vocabulary cannot wrap to a small size.
  if (u.size() != (uint64_t{params_.vocabulary} + 3) * sizeof(ContextUnigram))
    return fail("has a damaged context unigram table");
  // The slot count must be a power of two because the probe wraps with a mask: 16 & 15 is 0, while
  // 24 & 23 is 16 and is refused.
  size_t slots = b.size() / sizeof(ContextBigram);
  if (b.size() % sizeof(ContextBigram) != 0 || slots == 0 || (slots & (slots - 1)) != 0)
    return fail("has a damaged context bigram table");
  unigrams_ = reinterpret_cast<const ContextUnigram*>(u.data());
  bigrams_ = reinterpret_cast<const ContextBigram*>(b.data());
  bigram_mask_ = slots - 1;
  return true;
}

uint32_t ContextModel::id(std::string_view word) const {
  if (empty() || words_.num_keys() == 0) return unknown();
  marisa::Agent agent;
  agent.set_query(word.data(), word.size());
  if (!words_.lookup(agent)) return unknown();
  return static_cast<uint32_t>(agent.key().id());
}

float ContextModel::logprob(uint32_t prev, uint32_t word) const {
  // An id out of range would index past the unigram table; 0 adds nothing to a sum of log scores.
  if (empty() || prev > unknown() || word > unknown()) return 0.0f;
  const uint64_t key = bigram_key(prev, word);
  // Bounded probe: a table with no empty slot cannot hold the search.
  uint64_t i = (key * 0x9E3779B97F4A7C15ull >> 20) & bigram_mask_;
  // An empty slot proves the pair absent, since the builder puts a key in the first free slot from
  // its home position.
  for (uint64_t n = 0; n <= bigram_mask_; ++n, i = (i + 1) & bigram_mask_) {
    const ContextBigram& s = bigrams_[i];
    if (s.key == key) return s.prob;
    if (s.key == 0) break;
  }
  // Logs add where probabilities multiply: the mass prev leaves to the unigram, times the word's
  // unigram probability. A stored pair already includes that share, so it is returned alone above.
  return unigrams_[prev].backoff + unigrams_[word].prob;
}

// A run "a b" counts the pairs start-a, a-b and b-end, but only two tokens. An empty run counts
// nothing.
void ContextModelBuilder::add_run(const std::vector<std::string>& words) {
  if (words.empty()) return;
  ++runs_;
  const std::string* prev = &kStartWord;
  for (const std::string& w : words) {
    ++tokens_;
    ++unigram_counts_[w];
    ++bigram_counts_[{*prev, w}];
    prev = &w;
  }
  ++bigram_counts_[{*prev, kEndWord}];
}

std::vector<std::pair<uint32_t, std::string>> ContextModelBuilder::build(ContextParams params,
                                                                         uint32_t min_count) const {
  // The vocabulary: every word counted at least min_count times; the others are the unknown
  // word.
  marisa::Keyset keys;
  for (auto& [w, c] : unigram_counts_)
    if (!w.empty() && c >= min_count) keys.push_back(w.data(), w.size());
  marisa::Trie trie;
  trie.build(keys);
  std::ostringstream trie_bytes;
  marisa::write(trie_bytes, trie);
  const uint32_t vocab = static_cast<uint32_t>(trie.num_keys());
  params.vocabulary = vocab;
  std::unordered_map<std::string, uint32_t> ids;
  // The trie's build writes each key's id back into the keyset, so the ids can be read only after
  // it.
  for (size_t i = 0; i < keys.size(); ++i)
    ids[std::string(keys[i].ptr(), keys[i].length())] = static_cast<uint32_t>(keys[i].id());
  ids[kStartWord] = vocab;
  ids[kEndWord] = vocab + 1;
  ids[kUnknownWord] = vocab + 2;
  const size_t n_ids = size_t{vocab} + 3;
  auto id_of = [&](const std::string& w) {
    auto it = ids.find(w);
    return it == ids.end() ? vocab + 2 : it->second;
  };
  // Rare words share the unknown id, so different pairs of strings may fall together here. The
  // counts of counts below must come from these merged sums.
  std::map<std::pair<uint32_t, uint32_t>, double> bigrams;  // by ids
  for (auto& [bg, c] : bigram_counts_) bigrams[{id_of(bg.first), id_of(bg.second)}] += c;

  // Continuation counts for the unigram, context totals for the bigram.
  std::vector<double> continuation(n_ids, 0), context_total(n_ids, 0), context_types(n_ids, 0);
  size_t n1 = 0, n2 = 0;
  // continuation counts the different words that precede w, not its occurrences: a word seen twice
  // after one word and once after another gets 2.
  for (auto& [bg, c] : bigrams) {
    auto [a, w] = bg;
    continuation[w] += 1;
    context_total[a] += c;
    context_types[a] += 1;
    n1 += c == 1;
    n2 += c == 2;
  }
  size_t c1 = 0, c2 = 0;
  double bigram_types = 0, predicted_types = 0;
  for (size_t w = 0; w < n_ids; ++w) {
    c1 += continuation[w] == 1;
    c2 += continuation[w] == 2;
    bigram_types += continuation[w];
    predicted_types += continuation[w] > 0;
  }
  const double d1 = discount(c1, c2), d2 = discount(n1, n2);
  // Words that can be predicted: the vocabulary, the end mark and the unknown word.
  const double predictable = static_cast<double>(vocab) + 2.0;
  std::vector<double> p_uni(n_ids, 0.0);
  std::vector<ContextUnigram> uni(n_ids);
  for (size_t w = 0; w < n_ids; ++w) {
    // The start mark never follows anything, so it takes no share of the unigram mass. Its
    // back-off is still filled in below, because it does serve as a context.
    if (w == vocab) {
      uni[w] = {-99.0f, 0.0f};
      continue;
    }
    // The mass discounted from the words seen is spread evenly over all predictable words, so even
    // one with no continuation has a probability above 0 and a finite log. With no runs counted,
    // the distribution is uniform.
    double p = bigram_types > 0 ? std::max(continuation[w] - d1, 0.0) / bigram_types +
                                      d1 * predicted_types / bigram_types / predictable
                                : 1.0 / predictable;
    p_uni[w] = p;
    uni[w].prob = static_cast<float>(std::log10(p));
  }
  // A context seen 4 times with 2 different followers and d2 = 0.5 leaves 0.5 * 2 / 4 = 0.25 to
  // the unigram. One never seen leaves everything, a log of 0.
  for (size_t a = 0; a < n_ids; ++a)
    uni[a].backoff = context_total[a] > 0
                         ? static_cast<float>(std::log10(d2 * context_types[a] / context_total[a]))
                         : 0.0f;

  // At most half the slots are filled, so the insertion loop finds a free one and a failed lookup
  // ends early: 12 pairs need 24 and get 32.
  size_t slots = 16;
  while (slots < 2 * bigrams.size()) slots *= 2;
  std::vector<ContextBigram> table(slots, ContextBigram{0, 0.0f, 0});
  for (auto& [bg, c] : bigrams) {
    auto [a, w] = bg;
    // For a pair seen 2 times in a context of total 2 with one follower and d2 = 0.5, this is 0.75
    // + 0.25 * p_uni[w]. The share given to the unigram equals the context's back-off, so each
    // context sums to one.
    double p = (std::max(c - d2, 0.0) + d2 * context_types[a] * p_uni[w]) / context_total[a];
    uint64_t key = bigram_key(a, w);
    uint64_t i = (key * 0x9E3779B97F4A7C15ull >> 20) & (slots - 1);
    while (table[i].key != 0) i = (i + 1) & (slots - 1);
    table[i] = {key, static_cast<float>(std::log10(p)), 0};
  }

  std::vector<std::pair<uint32_t, std::string>> out;
  out.emplace_back(kContextWordsSection, trie_bytes.str());
  out.emplace_back(kContextUnigramsSection, std::string(reinterpret_cast<const char*>(uni.data()),
                                                        uni.size() * sizeof(ContextUnigram)));
  out.emplace_back(kContextBigramsSection, std::string(reinterpret_cast<const char*>(table.data()),
                                                       table.size() * sizeof(ContextBigram)));
  // These are the caller's weights with the vocabulary set above, which load_sections() compares
  // with the trie and the unigram table.
  out.emplace_back(kContextParamsSection,
                   std::string(reinterpret_cast<const char*>(&params), sizeof params));
  return out;
}

}  // namespace lomvar::words

/*
 * Learns a trigram model over graphones, each a Latin chunk paired with up to two Arabic letters,
 * from weighted pairs of Franco and Arabic words. train_graphone_model runs the steps in order: EM
 * on the first pairs gives each graphone a probability, Viterbi aligns every pair with those, rare
 * graphones are dropped and the pairs aligned again, then the alignments are counted as trigrams
 * and smoothed. Two numberings are in play: EM ids, in order of first appearance, index keys, prob
 * and used, while final ids, given after pruning, index the model's own tables.
 */
#include "tools/words-train/graphone_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace lomvar::words::train {

namespace {

// The chunk shapes an alignment step may take: (Latin bytes, Arabic letters).
constexpr int kSteps[][2] = {{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}, {3, 1}, {3, 2}};

// No step in kSteps gives more than two Arabic letters per Latin byte, and none takes letters
// without Latin. With 2 bytes left, 4 letters can still be written, 5 cannot.
bool can_finish(size_t latin_left, size_t arabic_left) {
  return arabic_left <= 2 * latin_left && (latin_left > 0 || arabic_left == 0);
}

// One step from (i, j) that takes a Latin bytes and b Arabic letters. The 8-bit fields are why
// lattice() refuses words longer than 255.
struct Edge {
  uint8_t i, j, a, b;
  uint32_t g;  // index into the EM graphone table
};

// Every step of every path from (0, 0) to (n, m), ordered by start position.
template <typename IdOf>
void lattice(const TrainingPair& p, IdOf&& id_of, std::vector<Edge>& edges) {
  // Callers reuse the vector, so a pair that is refused below must leave it empty, which later
  // means "no alignment".
  edges.clear();
  const size_t n = p.franco.size(), m = p.arabic.size();
  if (n > 255 || m > 255 || !can_finish(n, m)) return;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j <= m; ++j) {
      if (j > 2 * i) break;  // not reachable from the start
      for (auto& s : kSteps) {
        size_t a = s[0], b = s[1];
        // Drops steps that overrun either word or leave a rest that no further steps could cover.
        if (i + a > n || j + b > m || !can_finish(n - i - a, m - j - b)) continue;
        // id_of either hands out a new id (while EM builds its table) or only looks one up; a
        // negative id keeps the step out of the lattice.
        int64_t g = id_of(graphone_key(p.franco.data() + i, a, p.arabic.data() + j, b));
        if (g < 0) continue;
        edges.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(j), static_cast<uint8_t>(a),
                         static_cast<uint8_t>(b), static_cast<uint32_t>(g)});
      }
    }
}

// Best alignment of one pair under log probabilities; empty when there is none.
std::vector<uint32_t> viterbi(const TrainingPair& p, const std::vector<Edge>& edges,
                              const std::vector<double>& logp) {
  const size_t n = p.franco.size(), m = p.arabic.size();
  const size_t w = m + 1;
  std::vector<double> best((n + 1) * w, -INFINITY);
  std::vector<int> from((n + 1) * w, -1);
  best[0] = 0;
  // One forward pass is enough: every step takes at least one Latin byte, so all edges into a
  // position come before the edges that leave it.
  for (size_t e = 0; e < edges.size(); ++e) {
    const Edge& x = edges[e];
    double s = best[x.i * w + x.j];
    if (s == -INFINITY) continue;
    size_t to = (x.i + x.a) * w + x.j + x.b;
    double t = s + logp[x.g];
    // Strictly greater, so on a tie the earlier edge stays and the result is deterministic.
    if (t > best[to]) {
      best[to] = t;
      from[to] = static_cast<int>(e);
    }
  }
  std::vector<uint32_t> path;
  size_t at = n * w + m;
  if (from[at] < 0) return path;
  // Index 0 is position (0, 0); the walk goes back from the end, hence the reverse afterwards.
  while (at != 0) {
    const Edge& x = edges[from[at]];
    path.push_back(x.g);
    at = x.i * w + x.j;
  }
  std::reverse(path.begin(), path.end());
  return path;
}

// A graphone must carry at least this weight of best alignments (a written pair weighs 3, a
// generated one 1).
constexpr double kMinGraphoneUse = 12.0;
// A trigram seen with less weight than this is left to the bigram below it.
constexpr double kMinTrigramCount = 2.0;

}  // namespace

// Layout from the top: packed Latin chunk, Arabic length, first letter, second letter, the last
// three in one byte each. train_graphone_model unpacks the same layout, so the two must change
// together.
GraphoneKey graphone_key(const char* latin, size_t latin_len, const char* arabic,
                         size_t arabic_len) {
  uint64_t k = uint64_t{pack_chunk(latin, latin_len)} << 24 | uint64_t{arabic_len} << 16;
  if (arabic_len > 0) k |= uint64_t{static_cast<uint8_t>(arabic[0])} << 8;
  if (arabic_len > 1) k |= static_cast<uint8_t>(arabic[1]);
  return k;
}

// Only the first em_sample pairs take part, so the order of the pairs matters. A graphone that
// occurs only in later pairs gets no id and cannot be used in any alignment.
EmAlignment align_by_em(const std::vector<TrainingPair>& pairs, int iterations, size_t em_sample) {
  // EM over the lattices of the sample.
  EmAlignment em;
  auto& ids = em.ids;
  auto& keys = em.keys;
  auto add_id = [&](GraphoneKey k) -> int64_t {
    auto [it, fresh] = ids.emplace(k, static_cast<uint32_t>(keys.size()));
    if (fresh) keys.push_back(k);
    return it->second;
  };
  const size_t sample = std::min(em_sample, pairs.size());
  std::vector<std::vector<Edge>> lattices(sample);
  for (size_t p = 0; p < sample; ++p) lattice(pairs[p], add_id, lattices[p]);
  std::vector<double>& prob = em.prob;
  prob.assign(keys.size(), 1.0 / std::max<size_t>(keys.size(), 1));
  std::vector<double> alpha, beta;
  for (int it = 0; it < iterations; ++it) {
    std::vector<double> counts(keys.size(), 0.0);
    for (size_t p = 0; p < sample; ++p) {
      const auto& edges = lattices[p];
      if (edges.empty()) continue;
      const size_t n = pairs[p].franco.size(), m = pairs[p].arabic.size(), w = m + 1;
      alpha.assign((n + 1) * w, 0.0);
      beta.assign((n + 1) * w, 0.0);
      alpha[0] = 1.0;
      // alpha sums the probability of all paths from the start to a position, beta below of all
      // paths from there to the end; beta needs the edges in reverse order.
      for (const Edge& x : edges)
        alpha[(x.i + x.a) * w + x.j + x.b] += alpha[x.i * w + x.j] * prob[x.g];
      beta[n * w + m] = 1.0;
      for (auto e = edges.rbegin(); e != edges.rend(); ++e)
        beta[e->i * w + e->j] += prob[e->g] * beta[(e->i + e->a) * w + e->j + e->b];
      double total = alpha[n * w + m];
      if (!(total > 0)) continue;
      // Shares the pair's weight among its paths by probability. With weight 3 and two paths of
      // 0.06 and 0.02, total is 0.08 and the paths add 2.25 and 0.75 to the counts of their
      // graphones.
      double scale = pairs[p].weight / total;
      for (const Edge& x : edges)
        counts[x.g] += alpha[x.i * w + x.j] * prob[x.g] * beta[(x.i + x.a) * w + x.j + x.b] * scale;
    }
    double sum = 0;
    for (double c : counts) sum += c;
    // One joint distribution over all graphones, not one per Latin chunk.
    for (size_t g = 0; g < keys.size(); ++g) prob[g] = sum > 0 ? counts[g] / sum : 0;
  }
  return em;
}

std::vector<std::vector<uint32_t>> align_and_prune(const std::vector<TrainingPair>& pairs,
                                                   const EmAlignment& em, double min_use,
                                                   std::vector<char>& used) {
  const auto& ids = em.ids;
  const size_t G = em.keys.size();
  std::vector<double> logp(G);
  for (size_t g = 0; g < G; ++g) logp[g] = em.prob[g] > 1e-7 ? std::log(em.prob[g]) : -INFINITY;
  // Reads logp by reference, so setting an entry to -INFINITY below removes that graphone from the
  // second round of lattices.
  auto known = [&](GraphoneKey k) -> int64_t {
    auto it = ids.find(k);
    if (it == ids.end() || logp[it->second] == -INFINITY) return -1;
    return static_cast<int64_t>(it->second);
  };
  std::vector<std::vector<uint32_t>> aligned(pairs.size());
  std::vector<Edge> edges;
  std::vector<double> use(G, 0.0);
  for (size_t p = 0; p < pairs.size(); ++p) {
    lattice(pairs[p], known, edges);
    aligned[p] = viterbi(pairs[p], edges, logp);
    for (uint32_t g : aligned[p]) use[g] += pairs[p].weight;
  }
  // Graphones that best alignments hardly use are mostly alignment noise; they slow the search
  // and teach nothing. Drop them and align again.
  for (size_t g = 0; g < G; ++g)
    if (use[g] < min_use) logp[g] = -INFINITY;
  // Marked from the second alignment only: a graphone that passed min_use but is on no best path
  // now is not kept. A pair whose every path needed a dropped graphone ends up empty.
  used.assign(G, 0);
  for (size_t p = 0; p < pairs.size(); ++p) {
    lattice(pairs[p], known, edges);
    aligned[p] = viterbi(pairs[p], edges, logp);
    for (uint32_t g : aligned[p]) used[g] = 1;
  }
  return aligned;
}

GraphoneModel train_graphone_model(const std::vector<TrainingPair>& pairs, int iterations,
                                   size_t em_sample) {
  EmAlignment em = align_by_em(pairs, iterations, em_sample);
  const std::vector<GraphoneKey>& keys = em.keys;
  GraphoneModel model;
  std::vector<char> used;
  std::vector<std::vector<uint32_t>> aligned = align_and_prune(pairs, em, kMinGraphoneUse, used);
  for (const auto& a : aligned) (a.empty() ? model.unaligned_pairs : model.aligned_pairs)++;

  // Final ids: the marks, then the used graphones sorted by Latin chunk.
  std::vector<GraphoneKey> final_keys;
  for (size_t g = 0; g < keys.size(); ++g)
    if (used[g]) final_keys.push_back(keys[g]);
  // The Latin chunk sits in the high bits of the key, so graphones with the same chunk become
  // neighbours.
  std::sort(final_keys.begin(), final_keys.end());
  std::unordered_map<GraphoneKey, uint32_t> final_id;
  model.graphones.resize(2 + final_keys.size());
  std::memset(model.graphones.data(), 0, model.graphones.size() * sizeof(Graphone));
  for (size_t i = 0; i < final_keys.size(); ++i) {
    GraphoneKey k = final_keys[i];
    Graphone& g = model.graphones[2 + i];
    uint32_t chunk = static_cast<uint32_t>(k >> 24);
    g.latin_len = static_cast<uint8_t>(chunk >> 24);
    for (int b = 0; b < 3; ++b) g.latin[b] = static_cast<char>((chunk >> (16 - 8 * b)) & 0xFF);
    g.arabic_len = static_cast<uint8_t>((k >> 16) & 0xFF);
    g.arabic[0] = static_cast<char>((k >> 8) & 0xFF);
    g.arabic[1] = static_cast<char>(k & 0xFF);
    final_id[k] = static_cast<uint32_t>(2 + i);
  }
  // Counts of the n-gram: <s> <s> g1 .. gk </s>.
  const size_t G = model.graphones.size();
  model.use.assign(G, 0.0);
  model.region_use.assign(G, {});
  std::unordered_map<uint64_t, double> tri;  // (u, v, w) -> weighted count
  for (size_t p = 0; p < pairs.size(); ++p) {
    if (aligned[p].empty()) continue;
    uint32_t u = kStartMark, v = kStartMark;
    // Two graphones g1 g2 give the trigrams (<s>, <s>, g1), (<s>, g1, g2) and (g1, g2, </s>).
    auto push = [&](uint32_t w) {
      tri[ngram_key(3, u, v, w)] += pairs[p].weight;
      u = v;
      v = w;
    };
    for (uint32_t g : aligned[p]) {
      uint32_t id = final_id[keys[g]];
      push(id);
      model.use[id] += pairs[p].weight;
      // Regions count plain occurrences, not weights; a region outside 0 to 4 is left out.
      if (pairs[p].region >= 0 && pairs[p].region < 5)
        model.region_use[id][static_cast<size_t>(pairs[p].region)] += 1.0;
    }
    push(kEndMark);
  }
  aligned.clear();
  SmoothedNgrams sm = smooth_ngrams(tri, G, kMinTrigramCount);
  model.unigrams = std::move(sm.unigrams);
  model.ngrams = std::move(sm.ngrams);
  model.bigram_count = sm.bigram_count;
  model.trigram_count = sm.trigram_count;
  return model;
}

// Interpolated Kneser-Ney smoothing with discount D: trigrams use the weighted counts, the lower
// levels count distinct contexts. Results are stored as log10.
SmoothedNgrams smooth_ngrams(const std::unordered_map<uint64_t, double>& tri, size_t G,
                             double min_trigram_count) {
  SmoothedNgrams model;
  const double D = 0.7;
  // The ids of an n-gram key, without its order bits.
  auto part = [](uint64_t k, int which) {
    // Each id takes 21 bits. A bigram key has 0 in the first place, so its ids are parts 1 and 2.
    k &= (uint64_t{1} << 62) - 1;
    return static_cast<uint32_t>((k >> (42 - 21 * which)) & (kMaxGraphones - 1));
  };
  // Trigram contexts, bigram continuation counts.
  std::unordered_map<uint64_t, std::pair<double, double>> ctx3;  // (u, v) -> sum, distinct
  std::unordered_map<uint64_t, double> bi_cont;                  // (v, w) -> distinct u
  for (auto& [k, c] : tri) {
    uint32_t u = part(k, 0), v = part(k, 1), w = part(k, 2);
    auto& cx = ctx3[ngram_key(2, 0, u, v)];
    cx.first += c;
    cx.second += 1;
    // Each trigram key occurs once in the map, so this adds one per distinct u, however heavy the
    // trigram is.
    bi_cont[ngram_key(2, 0, v, w)] += 1;
  }
  std::vector<double> ctx2_sum(G, 0), ctx2_distinct(G, 0), uni_cont(G, 0);
  double uni_total = 0;
  for (auto& [k, c] : bi_cont) {
    uint32_t v = part(k, 1), w = part(k, 2);
    ctx2_sum[v] += c;
    ctx2_distinct[v] += 1;
    uni_cont[w] += 1;
    uni_total += 1;
  }
  std::vector<double> p1(G);
  // The uniform 1% keeps graphones without any continuation above zero, where log10 would fail.
  for (size_t w = 0; w < G; ++w)
    p1[w] = 0.99 * uni_cont[w] / uni_total + 0.01 / static_cast<double>(G);
  model.unigrams.resize(G);
  for (size_t v = 0; v < G; ++v) {
    model.unigrams[v].prob = static_cast<float>(std::log10(p1[v]));
    // If v has two followers with continuation counts 3 and 1, the back-off is 0.7 * 2 / 4 = 0.35,
    // exactly what discounting took from them.
    model.unigrams[v].backoff =
        ctx2_sum[v] > 0 ? static_cast<float>(std::log10(D * ctx2_distinct[v] / ctx2_sum[v])) : 0.0f;
  }
  auto p2 = [&](uint32_t v, uint32_t w, double cont) {
    if (ctx2_sum[v] <= 0) return p1[w];
    return std::max(cont - D, 0.0) / ctx2_sum[v] + D * ctx2_distinct[v] / ctx2_sum[v] * p1[w];
  };
  std::unordered_map<uint64_t, NgramValue> table;
  for (auto& [k, c] : bi_cont) {
    uint32_t v = part(k, 1), w = part(k, 2);
    table[k] = {static_cast<float>(std::log10(p2(v, w, c))), 0.0f};
  }
  // Must be read before trigrams and context-only entries join the same table.
  model.bigram_count = table.size();
  // Kept trigrams: interpolated with the bigram below. What they leave of the context's mass
  // (the discounts, and all of a pruned trigram's count) goes to the back-off, spread over the
  // other graphones by the bigram level, so that the context's probabilities sum to 1.
  std::unordered_map<uint64_t, std::pair<double, double>> kept;  // context -> sum p, sum lower
  for (auto& [k, c] : tri) {
    if (c < min_trigram_count) continue;
    uint32_t u = part(k, 0), v = part(k, 1), w = part(k, 2);
    uint64_t ctx = ngram_key(2, 0, u, v);
    auto cx = ctx3[ctx];
    auto bc = bi_cont.find(ngram_key(2, 0, v, w));
    double lower = p2(v, w, bc == bi_cont.end() ? 0.0 : bc->second);
    // For c = 3 in a context with sum 6 and 2 distinct followers: 2.3 / 6 + 0.7 * 2 / 6 * lower.
    // The sum still includes pruned trigrams.
    double p = std::max(c - D, 0.0) / cx.first + D * cx.second / cx.first * lower;
    table[k] = {static_cast<float>(std::log10(p)), 0.0f};
    kept[ctx].first += p;
    kept[ctx].second += lower;
  }
  for (auto& [k, cx] : ctx3) {
    // A context already stored as a bigram keeps its probability and only gains a back-off; one
    // that is no bigram, such as <s> <s>, enters with kNoProb.
    auto [it, fresh] = table.emplace(k, NgramValue{kNoProb, 0.0f});
    auto kp = kept.find(k);
    // A context whose trigrams were all pruned keeps these values: a back-off of 1 hands
    // everything to the bigram level.
    double left = 1.0, spread = 1.0;
    if (kp != kept.end()) {
      left = 1.0 - kp->second.first;
      spread = 1.0 - kp->second.second;
    }
    // Kept trigrams summing to 0.8, with bigram values summing to 0.6, give 0.2 / 0.4 = 0.5. When
    // either remainder is not positive, the plain discount share stands in, so log10 gets a
    // positive number.
    double bo = left > 0 && spread > 0 ? left / spread : D * cx.second / cx.first;
    it->second.backoff = static_cast<float>(std::log10(bo));
  }
  model.trigram_count = table.size() - model.bigram_count;  // with the context-only entries
  model.ngrams = std::move(table);
  return model;
}

}  // namespace lomvar::words::train

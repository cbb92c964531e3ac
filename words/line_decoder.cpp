/*
 * Picks spellings for a run of words with dynamic programming over neighbouring pairs. One forward
 * pass fills a score table, from which best_spellings follows back-pointers from the end mark to
 * the first word. spelling_scores_at joins the same table to a backward pass that stops at the
 * word asked about. Scores are logarithms, so they add.
 */
#include "words/line_decoder.h"

#include <algorithm>

namespace lomvar::words {

namespace {

constexpr float kMinusInfinity = -1e30f;

// Forward scores: best[i][k] is the best path from the start mark through spelling k of word i,
// with back[i][k] its spelling of word i - 1.
void forward(const ContextModel& m, float lm, const std::vector<LineWord>& run,
             std::vector<std::vector<float>>& best, std::vector<std::vector<uint32_t>>* back) {
  best.resize(run.size());
  if (back) back->resize(run.size());
  for (size_t i = 0; i < run.size(); ++i) {
    const LineWord& w = run[i];
    best[i].assign(w.ids.size(), kMinusInfinity);
    if (back) (*back)[i].assign(w.ids.size(), 0);
    for (size_t k = 0; k < w.ids.size(); ++k) {
      if (i == 0) {
        best[i][k] = w.scores[k] + lm * m.logprob(m.start(), w.ids[k]);
        continue;
      }
      const LineWord& p = run[i - 1];
      for (size_t j = 0; j < p.ids.size(); ++j) {
        float s = best[i - 1][j] + lm * m.logprob(p.ids[j], w.ids[k]);
        // Strictly greater, so on a tie the earlier spelling stays.
        if (s > best[i][k]) {
          best[i][k] = s;
          if (back) (*back)[i][k] = static_cast<uint32_t>(j);
        }
      }
      // The word's own score does not depend on the previous spelling, so it is added once, after
      // the maximum.
      best[i][k] += w.scores[k];
    }
  }
}

}  // namespace

std::vector<size_t> best_spellings(const ContextModel& m, float lm,
                                   const std::vector<LineWord>& run) {
  std::vector<size_t> out(run.size(), 0);
  if (run.empty()) return out;
  // Kept between calls to reuse their memory; forward() reassigns the rows of this run, so old
  // values do not leak in.
  thread_local std::vector<std::vector<float>> best;
  thread_local std::vector<std::vector<uint32_t>> back;
  forward(m, lm, run, best, &back);
  const size_t last = run.size() - 1;
  float top = kMinusInfinity;
  for (size_t k = 0; k < run[last].ids.size(); ++k) {
    float s = best[last][k] + lm * m.logprob(run[last].ids[k], m.end());
    if (s > top) {
      top = s;
      out[last] = k;
    }
  }
  // Words after the first need at least one spelling, or back[i] has no entry to read.
  for (size_t i = last; i > 0; --i) out[i - 1] = back[i][out[i]];
  return out;
}

std::vector<float> spelling_scores_at(const ContextModel& m, float lm,
                                      const std::vector<LineWord>& run, size_t at) {
  if (at >= run.size()) return {};
  std::vector<std::vector<float>> best;
  forward(m, lm, run, best, nullptr);
  // Backward from the end mark to word `at`.
  std::vector<float> after(run.back().ids.size());
  for (size_t k = 0; k < after.size(); ++k) after[k] = lm * m.logprob(run.back().ids[k], m.end());
  for (size_t i = run.size() - 1; i > at; --i) {
    const LineWord &w = run[i], &p = run[i - 1];
    std::vector<float> before(p.ids.size(), kMinusInfinity);
    for (size_t j = 0; j < p.ids.size(); ++j)
      for (size_t k = 0; k < w.ids.size(); ++k)
        before[j] =
            std::max(before[j], lm * m.logprob(p.ids[j], w.ids[k]) + w.scores[k] + after[k]);
    after = std::move(before);
  }
  std::vector<float> out(run[at].ids.size());
  // best[at] already holds the word's own score and `after` leaves it out, so it counts once: -2
  // up to the word and -1.5 after it give -3.5.
  for (size_t k = 0; k < out.size(); ++k) out[k] = best[at][k] + after[k];
  return out;
}

}  // namespace lomvar::words

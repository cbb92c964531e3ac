/*
 * Requests only set a flag; the evaluator's next poll clears it and runs the installed handler.
 */
#include "framework/core/interrupt.h"

#include <utility>

namespace zb {
namespace detail {

constinit std::atomic<bool> interrupt_pending{false};

namespace {
// Built on first use, so static initializers elsewhere can install one.
std::function<void()>& handler() {
  static std::function<void()> h;
  return h;
}
}  // namespace

// Requests made before one look merge into a single handler call.
void take_interrupt() {
  if (!interrupt_pending.exchange(false)) return;
  if (handler()) handler()();
}

}  // namespace detail

static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the flag");

void request_interrupt() { detail::interrupt_pending.store(true); }

bool clear_interrupt() { return detail::interrupt_pending.exchange(false); }

void set_interrupt_handler(std::function<void()> h) { detail::handler() = std::move(h); }

}  // namespace zb

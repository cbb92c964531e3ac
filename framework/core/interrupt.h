// Interrupting a running evaluation from outside it: a signal handler (Ctrl+C in the shell)
// asks, and the evaluator looks at each call of a defined function or code block and at each
// pass of the main loop. What an interrupt does is the installed handler's business; with none
// installed a request is dropped when it is seen.
#pragma once
#include <atomic>
#include <functional>

namespace zb {

// Asks the running evaluation to stop at its next look. Async-signal-safe.
void request_interrupt();

// Drops a request not yet seen; returns whether there was one. Async-signal-safe.
bool clear_interrupt();

// Installs what runs when a request is seen (after it is dropped): normally it throws out of
// the evaluation; if it returns, the evaluation goes on. An empty function removes it. Main
// thread only.
void set_interrupt_handler(std::function<void()> handler);

namespace detail {
extern std::atomic<bool> interrupt_pending;
[[gnu::cold, gnu::noinline]] void take_interrupt();
}  // namespace detail

// The evaluator's look: one relaxed load when nothing was asked.
inline void poll_interrupt() {
  if (detail::interrupt_pending.load(std::memory_order_relaxed)) [[unlikely]]
    detail::take_interrupt();
}

}  // namespace zb

// Waiting on a 32-bit word in memory shared between processes (a futex on a shared mapping):
// a waiter sleeps while the word holds a given value, and whoever changes the word wakes the
// sleepers of every process. The word itself is read and written by the callers with atomic
// operations; these functions only sleep and wake. Thread-safe; any thread of any process that
// maps the word may call them.
#pragma once

#include <chrono>
#include <cstdint>

namespace tamsora::platform {

// Sleeps while *word equals value, at most timeout (nothing when timeout is not positive);
// returns at once when it does not. May also return early (a wake for another change of the
// word, a signal): callers re-read the word and their clock.
void WaitWhileWordEquals(std::uint32_t* word, std::uint32_t value,
                         std::chrono::nanoseconds timeout);

// Wakes every sleeper on word, in every process.
void WakeWordWaiters(std::uint32_t* word);

}  // namespace tamsora::platform

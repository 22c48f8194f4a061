#pragma once

// Callgrind's instrumentation turned on and off from inside the program, so that only the
// polls after the warm-up are counted. Outside valgrind these do nothing. The tests build the
// bench without valgrind installed; such a build cannot count and says so.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
inline constexpr bool kCanCountInstructions = true;
inline void StartCountingInstructions() {
    CALLGRIND_START_INSTRUMENTATION;
}
inline void StopCountingInstructions() {
    CALLGRIND_STOP_INSTRUMENTATION;
}
#else
inline constexpr bool kCanCountInstructions = false;
inline void StartCountingInstructions() {}
inline void StopCountingInstructions() {}
#endif

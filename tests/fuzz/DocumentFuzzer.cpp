// Fuzz target: a whole *.zlm document used as the application uses it (see
// DocumentChecks.h for what it must do). With ZELMORA_FUZZ_REPLAY set, every
// input must load: the seeds of the corpus are replayed that way, so that a
// seed the loader refuses (a plot class missing from the program, a bound
// drawn too tight) stops the fuzzing run instead of leaving it to mutate a
// refused document.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "DocumentChecks.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "document fuzzer: %s\n", what.c_str());
    std::abort();
}

const bool g_bReplay = std::getenv("ZELMORA_FUZZ_REPLAY") != nullptr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const doccheck::SResult result = doccheck::CheckDocument(std::span(data, size));
    if (!result.Fault.empty()) Fail(result.Fault);
    // libFuzzer runs an empty input before the seeds; no seed is empty.
    if (g_bReplay && !result.Loaded && size > 0) Fail("a seed is refused: " + result.Refusal);
    return 0;
}

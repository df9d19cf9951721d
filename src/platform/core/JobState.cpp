/*
 * Defines the shared job counters and flags, and keeps the status line as one string guarded by a
 * mutex that every setter and getter takes.
 */
#include "platform/core/JobState.h"

#include "platform/core/Format.h"

#include <cstdarg>
#include <mutex>

std::atomic<int> g_nJobType{0};
std::atomic<void*> g_pJobObject{nullptr};
std::atomic<int> g_nProgress{0};
std::atomic<long long> g_nEvaluations{0};
std::atomic<int> g_bCancel{0};

namespace {
std::mutex s_statusMutex;
std::string s_statusText;
constexpr std::size_t kMaxStatusLength = 119;
} // namespace

void SetStatusText(const std::string& text) {
    std::lock_guard<std::mutex> lock(s_statusMutex);
    // substr with a count past the end takes the whole text, so a 200-character text keeps its
    // first 119 characters and a 30-character one stays whole.
    s_statusText = text.substr(0, kMaxStatusLength);
}

void SetStatusTextF(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = zel::VSprintf(fmt, args);
    va_end(args);
    SetStatusText(text);
}

std::string GetStatusText() {
    std::lock_guard<std::mutex> lock(s_statusMutex);
    return s_statusText;
}

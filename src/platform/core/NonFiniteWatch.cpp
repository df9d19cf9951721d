/*
 * Keeps a per-thread chain of watches: each new watch puts itself in front of the current one, its
 * destructor puts the outer one back, and the notes count only on the innermost.
 */
#include "platform/core/NonFiniteWatch.h"

namespace zel {

namespace {
thread_local CNonFiniteWatch* t_pWatch = nullptr;
} // namespace

CNonFiniteWatch::CNonFiniteWatch() : m_pOuter(t_pWatch) {
    t_pWatch = this;
}

CNonFiniteWatch::~CNonFiniteWatch() {
    t_pWatch = m_pOuter;
}

void CNonFiniteWatch::NoteTruncated() {
    if (t_pWatch) ++t_pWatch->m_nTruncated;
}

void CNonFiniteWatch::NotePrinted() {
    if (t_pWatch) ++t_pWatch->m_nPrinted;
}

} // namespace zel

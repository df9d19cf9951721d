#pragma once
// Counts the non-finite numbers (NaN, plus or minus infinity) that reach the
// page mapping (TruncToInt) or a printed record (Sprintf) on the thread that
// made the watch, while it lives. Neither leaves a trace of its own: the
// truncation turns infinity into an int limit and NaN into 0, and "inf" in a
// record reads like any word; so the checks of a drawing or a record (the
// document fuzz target, its tests) watch with this to see that every number
// they were given was finite. Watches nest: an inner one hides its counts from
// the outer one.

namespace zel {

class CNonFiniteWatch {
public:
    CNonFiniteWatch();
    ~CNonFiniteWatch();
    CNonFiniteWatch(const CNonFiniteWatch&) = delete;
    CNonFiniteWatch& operator=(const CNonFiniteWatch&) = delete;

    // Non-finite values truncated to page coordinates (or any other int).
    int Truncated() const { return m_nTruncated; }
    // Non-finite values printed.
    int Printed() const { return m_nPrinted; }
    void Clear() { m_nTruncated = m_nPrinted = 0; }

    // Called by TruncToInt and Sprintf for a non-finite value; nothing when
    // no watch is active on this thread.
    static void NoteTruncated();
    static void NotePrinted();

private:
    CNonFiniteWatch* m_pOuter;
    int m_nTruncated = 0;
    int m_nPrinted = 0;
};

} // namespace zel

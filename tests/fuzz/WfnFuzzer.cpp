// Fuzz target: a *.wfn file read into a new document. A file that is read
// must give a document that can be saved and loaded again, and the analysis
// of a point at its first nuclei must print finite numbers only; a refused
// one leaves its message and an empty molecule.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/DocumentFile.h"
#include "analysis/Molecule.h"
#include "platform/core/NonFiniteWatch.h"
#include "platform/core/Prompt.h"
#include "platform/core/TextRecord.h"
#include "wavefunction/Wavefunction.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "wfn fuzzer: %s\n", what.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zel::CScriptedPrompts prompts;
    zel::ScopedPromptService installed(prompts);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    CMolecule molecule;
    if (molecule.LoadWavefunction(in) != 1) {
        if (prompts.Texts().empty() || prompts.Texts().back().empty()) Fail("refused without a message");
        return 0;
    }
    // The nuclei are where the density peaks; a few of them are enough to
    // see a wavefunction whose numbers do not give a finite field.
    if (const CAtomData* nuclei = molecule.GetWavefunction()->m_pAtomData.get()) {
        const std::size_t count = std::min<std::size_t>(nuclei->m_pPositions.size(), 3);
        for (std::size_t i = 0; i < count; ++i) {
            zel::CNonFiniteWatch watch;
            zel::CTextRecord lines;
            if (molecule.Evaluate(nuclei->m_pPositions[i], 3) != 1) continue;
            molecule.TakePointSnapshot();
            molecule.WritePointReport(&lines);
            if (watch.Printed() > 0)
                Fail("the analysis at nucleus " + std::to_string(i + 1) + " prints non-finite numbers");
        }
    }
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!StoreDocumentBytes(molecule, bytes, error)) Fail("read but cannot be saved: " + error);
    CMolecule again;
    if (!LoadDocumentBytes(bytes, again, error)) Fail("saved but cannot be loaded again: " + error);
    return 0;
}

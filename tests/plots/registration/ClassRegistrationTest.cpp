// A program that links the plot library and names none of its classes, as
// the document fuzz target and any tool that only loads documents: every
// class a document may hold is registered all the same, and the seed with
// every kind of plot loads.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/DocumentFile.h"
#include "analysis/Molecule.h"
#include "platform/core/Archive.h"
#include "platform/core/Prompt.h"

TEST(ClassRegistration, EveryDocumentClassIsThereUnnamed) {
    for (const char* name :
         {"CAtomData",    "COrbitalData",  "CPrimitiveData", "CWavefunction", "CAtom",     "CCritPoint",
          "CMaxPoint",    "CBondPoint",    "CRingPoint",     "CCagePoint",    "CGradPath", "CPlot",
          "CTitle",       "CBorder",       "CAxes",          "CPlotText",     "CLine",     "CSelectedPoint",
          "CContourPlot", "CMolGraphPlot", "CSurfacePlot"})
        EXPECT_TRUE(zel::IsClassRegistered(name)) << name;

    zel::CScriptedPrompts prompts;
    zel::ScopedPromptService scoped(prompts);
    const auto seed =
        std::filesystem::path(ZELMORA_TEST_DATA).parent_path() / "fuzz" / "corpus" / "document" / "rich.zlm";
    std::ifstream in(seed, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    CMolecule molecule;
    std::string error;
    EXPECT_TRUE(LoadDocumentBytes(bytes, molecule, error)) << error;
    EXPECT_EQ(molecule.GetPlotList().size(), 3u);
}

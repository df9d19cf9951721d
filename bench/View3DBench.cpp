// One frame of the three-dimensional view of benzene, 600 x 600 pixels, drawn
// and read back (glFinish, glReadPixels), without the envelope map and with
// the map of an envelope grid of benzene's size after four refinements
// (257 x 257 x 97 points, mesh 1/16 bohr, 6.4 million points): the surface
// as triangles, and the surface points as spheres. The grid's density is a
// made-up sum of exponentials about the nuclei, so that the map at the default
// window (density from 0.1) is a tube about the ring about one bohr wide.
//
// Needs an X display with OpenGL (make bench runs it under Xvfb; software
// Mesa there, as on many remote desktops).

#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "analysis/Atom.h"
#include "analysis/Envelop.h"
#include "analysis/Molecule.h"
#include "view3d/3DView.h"

namespace {

constexpr int kSize = 600;
constexpr int kRefinements = 4;

// Benzene with its envelope grid loaded and the map derived; null when the
// wavefunction is missing. Made once: the grid takes some seconds.
CMolecule* Benzene() {
    static std::unique_ptr<CMolecule> molecule = [] {
        auto m = std::make_unique<CMolecule>();
        if (!benchsupport::LoadWavefunction(*m, "benzene.wfn")) return std::unique_ptr<CMolecule>();
        auto envelope = std::make_unique<CEnvelop>(m.get());
        envelope->ComputeBox();
        int n[3];
        for (int axis = 0; axis < 3; ++axis)
            n[axis] = ((envelope->GetCount(axis) - 1) << kRefinements) + 1;
        const CVector origin = envelope->GetOrigin();
        const double mesh = 1.0 / (1 << kRefinements);
        std::vector<CVector> nuclei;
        std::vector<double> weights;
        for (const auto& atom : m->GetAtomList()) {
            nuclei.push_back(atom->GetPosition());
            weights.push_back(atom->GetCharge() > 1.5 ? 0.5 : 0.3);
        }
        auto grid = std::make_unique<CEnvGrid>(n[0], n[1], n[2]);
        // Slabs of the first index on every core.
        const auto fill = [&](int first, int step) {
            for (int i = first; i < n[0]; i += step)
                for (int j = 0; j < n[1]; ++j)
                    for (int k = 0; k < n[2]; ++k) {
                        CEnvPoint& point = grid->At(i, j, k);
                        const CVector p = origin + mesh * CVector(i, j, k);
                        double rho = 0.0;
                        for (std::size_t a = 0; a < nuclei.size(); ++a)
                            rho += weights[a] * std::exp(-1.5 * (p - nuclei[a]).Length());
                        point.SetPosition(p);
                        const double values[CEnvPoint::kValues] = {rho, -rho, rho, 0.5 * rho, -2.0 * rho};
                        for (int f = 0; f < CEnvPoint::kValues; ++f)
                            point.SetValue(f, values[f]);
                    }
        };
        const int threads = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back(fill, t, threads);
        for (std::thread& worker : workers)
            worker.join();
        envelope->SwapIn(std::move(grid));
        m->SetEnvelop(std::move(envelope));
        return m;
    }();
    return molecule.get();
}

// 0: no map; 1: the map as triangles; 2: as spheres.
void BM_View3DFrame(benchmark::State& state) {
    CMolecule* molecule = Benzene();
    if (!molecule) {
        state.SkipWithError("benzene.wfn could not be read");
        return;
    }
    const int mode = static_cast<int>(state.range(0));
    CEnvMapOptions& options = molecule->GetEnvMapOptions();
    options.DisplayMode = mode == 1 ? 1 : 0;
    options.MinColor = 0x0000FF;
    options.MaxColor = 0x00FF00;
    options.MaxValue = 2.0;
    molecule->GetEnvelope()->UpdateMap();

    C3DView view;
    view.OnInitialUpdate(molecule);
    view.resize(kSize, kSize);
    view.show();
    QElapsedTimer waited;
    waited.start();
    while (!view.isExposed() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!view.isExposed() || !view.GetGLFailure().empty()) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    view.Switches().envelopeMap = mode != 0 ? 1 : 0;
    // The first frame may prepare what later frames draw.
    if (view.RenderFrame().isNull()) {
        state.SkipWithError("no frame");
        return;
    }
    float angle = 0.0f;
    for (auto _ : state) {
        // A turn, as the trackball gives it, for every frame.
        angle += 0.05f;
        const float q[4] = {0.0f, std::sin(angle / 2), 0.0f, std::cos(angle / 2)};
        view.SetRotation(q);
        const QImage frame = view.RenderFrame();
        benchmark::DoNotOptimize(frame.constBits());
    }
    std::size_t shown = 0;
    const CEnvGrid& grid = *molecule->GetEnvelope()->GetGrid();
    for (int i = 0; i < grid.GetCount(0); ++i)
        for (int j = 0; j < grid.GetCount(1); ++j)
            for (int k = 0; k < grid.GetCount(2); ++k)
                shown += grid.At(i, j, k).IsOnSurface() ? 1 : 0;
    state.counters["grid"] = static_cast<double>(grid.Size());
    state.counters["surface"] = static_cast<double>(shown);
}
BENCHMARK(BM_View3DFrame)
    ->ArgName("map")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#pragma once
// Tracing gradient paths of the molecule's current field with the ODE solver.
// The independent variable is the arc length s (bohr), the state the position;
// dy/ds is the unit gradient (uphill) or its negative (downhill). Points are
// stored at the fixed spacing PointDistance of the gradient-path options, and
// after every batch of points the nearest critical point of the wanted kinds is
// looked up: within MinCritPointDistance it becomes the far end (the path is
// captured). A path also ends, without its far end and without a message, past
// MaxPathLength, at a failed solver step, where the field value runs the wrong
// way, where the gradient vanishes, and on Cancel (IsCancelRequested), which it
// looks at between any two points. A path that would hold more points than
// MaxPathPoints() ends there too, and its trace says so by its result.
//
// The options are read at every call through g_pDEOptions; the molecule is
// also stored in g_pMolecule, as every trace has done. The per-trace state
// (start direction, stop flag) is local to the call, so traces of different
// molecules on different threads do not meet; the molecule's evaluation state
// is still shared by everything that evaluates it.

#include <cstddef>
#include <string>

#include "numerics/Vector.h"

class CCritPoint;
class CGradPath;
class CMolecule;

// path: its start end set already (uphill the lower end, downhill the upper
// end) or none, when the path starts at the origin. type: the bound of the
// signatures of candidate far ends, <= type uphill, >= type downhill. The start
// end itself is never a candidate. direction: unit vector along which the path
// leaves its start (followed over the first 10 x RelAccuracy of arc length).
// s0 >= 0: arc length of the first traced point.
//
// Returns 1 when the trace ran, captured or not; the path then holds its
// points, parameters, accuracy, evaluations (right-hand sides of the solver)
// and length, and on capture its far end (uphill SetUpperPoint, downhill
// SetLowerPoint and SetLowerPointNumber). Stored order: uphill points are
// prepended and a captured uphill path has its parameters reversed, so it runs
// from the upper end with parameters rising from 0; an uncaptured uphill path
// keeps parameters measured from its lower end. Downhill points are appended.
//
// Returns kTraceTooLong when the path would hold more than MaxPathPoints()
// points: it then holds that many, up to the last point traced, has no far
// end, and its length is the arc length of that point. The caller ends its
// job with PathTooLongMessage().
//
// Returns 0 when the trace could not start: no molecule or path, options the
// trace cannot work with (PointDistance, RelAccuracy or AbsAccuracy not > 0,
// MaxPathLength not > 0 or not finite, MinCritPointDistance not finite, s0 <
// 0), the field not
// evaluable at the start, or no solver memory. The path then holds at most
// its start points; callers delete it. The path is entered in no list.
int TracePathUphill(CMolecule* molecule, CGradPath* path, int type, CVector direction, double s0);
int TracePathDownhill(CMolecule* molecule, CGradPath* path, int type, CVector direction, double s0);

// The result of a trace that the point bound ended.
inline constexpr int kTraceTooLong = 2;

// The most points one path holds. A path of the molecular graph runs a few
// bohr and holds some hundred points at the default spacing of 0.02 bohr; a
// million points (32 MB: a position and a parameter each, and as much again in
// the document) carry a path 20000 bohr at that spacing, or 10 bohr at a
// spacing of 1e-5 bohr, far finer than any plot or record resolves. Only a
// spacing too small to be meant or a maximal length far beyond the molecule
// reach it, and a trace reaches it within about a second: at a spacing of
// 1e-300 bohr the points of a path that starts off the origin all round to
// its start and cost no evaluation, so that a path took memory at about
// 100 MB/s until the program was killed.
inline constexpr std::size_t kMaxPathPoints = 1000000;
// The bound in force: kMaxPathPoints unless a test has set a smaller one.
// SetMaxPathPoints returns the bound it replaces; 0 stands for kMaxPathPoints.
std::size_t MaxPathPoints();
std::size_t SetMaxPathPoints(std::size_t bound);
// "Gradient path too long: more than %d points. ..." with the bound in force.
std::string PathTooLongMessage();

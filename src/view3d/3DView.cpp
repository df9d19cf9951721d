/*
 * Draws a molecule's scene in a Qt OpenGL window with the fixed-function pipeline, and lets the
 * user turn, move, query and export it. Before each pass UpdateScene rebuilds m_Scene from the
 * molecule. RenderScene then draws the axes, nuclei, critical points, envelope map, paths and plot
 * plane, each under its switch in m_Switches, and serves painting, frame capture and selection
 * alike. Selection passes record in m_PickNames which scene target each GL name stands for, and
 * ShowPickedObject uses that map to open a dialog. The envelope map is cached as a mesh plus two
 * display lists tied to the context that built them, and a failure found when the context is set
 * up is kept in m_strGLFailure and stops later drawing.
 */
#include "view3d/3DView.h"

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QOpenGLContext>

#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>

#include "analysis/Envelop.h"
#include "analysis/Molecule.h"
#include "platform/core/FileChooser.h"
#include "platform/core/Format.h"
#include "platform/core/Prompt.h"
#include "platform/qt/Help.h"
#include "platform/qt/MainWidget.h"
#include "view3d/3DObjectDlgs.h"
#include "view3d/Bitmap.h"
#include "view3d/Trackball.h"

namespace {

// Holds the chooser installed through SetColorChooser; as a function-local static it is built on
// first use and shared by every view.
C3DView::ColorChooser& ColorChooserSlot() {
    static C3DView::ColorChooser chooser;
    return chooser;
}

std::optional<QColor> ChooseColor(const QColor& initial, QWidget* parent) {
    // An installed chooser that tests true takes over from the Qt dialog entirely, so its answer,
    // including no colour, is returned as is.
    if (const C3DView::ColorChooser& chooser = ColorChooserSlot()) return chooser(initial, parent);
    const QColor color = QColorDialog::getColor(initial, parent);
    // QColorDialog gives an invalid colour when the user cancels, which becomes nullopt so callers
    // leave the background alone.
    if (!color.isValid()) return std::nullopt;
    return color;
}

// A GLU quadric for one primitive.
struct QuadricDeleter {
    // Frees the quadric when a Quadric goes out of scope, so each early return in the drawing code
    // still releases it.
    void operator()(GLUquadric* quadric) const { gluDeleteQuadric(quadric); }
};
using Quadric = std::unique_ptr<GLUquadric, QuadricDeleter>;

// Passes a scene point straight to GL; callers double positions themselves before calling.
void Vertex(CVector v) {
    glVertex3d(v.x, v.y, v.z);
}

// Sets the current colour, which with GL_COLOR_MATERIAL also becomes the front ambient and diffuse
// material.
void Color(CRgb rgb) {
    glColor3ub(rgb.r, rgb.g, rgb.b);
}

// A width-3 line between two points given in scene units.
void Line(CVector from, CVector to) {
    // Line width is GL state, so it is set again for each line rather than trusted from an earlier
    // call.
    glLineWidth(3.0f);
    glBegin(GL_LINES);
    Vertex(from);
    Vertex(to);
    glEnd();
}

} // namespace

// NoPartialUpdate makes every paint redraw the whole frame, which RenderScene does because it
// clears both buffers first.
C3DView::C3DView() : QOpenGLWindow(QOpenGLWindow::NoPartialUpdate) {
    setFormat(RequestedFormat());
}

C3DView::~C3DView() {
    // Detaches from the molecule only if it still points at this view, so a newer view that took
    // over is not cut off.
    if (m_pMolecule && m_pMolecule->Get3DView() == this) m_pMolecule->Set3DView(nullptr);
    // Display lists can only be deleted with their context current, so the context is made current
    // around the release; without a valid window the ids are simply dropped.
    if (m_uEnvelopeLists != 0 && isValid()) {
        makeCurrent();
        ReleaseEnvelopeMap();
        doneCurrent();
    }
}

// The view draws with glBegin, lights and display lists, so a desktop GL context with no
// particular profile is asked for, along with 8 bits per colour channel, no alpha, a 32-bit depth
// buffer and no multisampling.
QSurfaceFormat C3DView::RequestedFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::NoProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(0);
    format.setDepthBufferSize(32);
    format.setStencilBufferSize(0);
    format.setSamples(0);
    return format;
}

void C3DView::SetColorChooser(ColorChooser chooser) {
    // Replaces the chooser for all views; passing an empty chooser brings back the Qt dialog in
    // ChooseColor.
    ColorChooserSlot() = std::move(chooser);
}

void C3DView::OnInitialUpdate(CMolecule* molecule) {
    m_pMolecule = molecule;
    // Registers this view with the molecule so the molecule can reach it; the destructor undoes
    // this.
    if (m_pMolecule) m_pMolecule->Set3DView(this);
}

void C3DView::OnUpdate() {
    // OnUpdate, Redraw and Invalidate all end in update(), which queues a paintGL rather than
    // drawing at once.
    Invalidate();
}

void C3DView::Redraw() {
    Invalidate();
}

void C3DView::Invalidate() {
    update();
}

void C3DView::SetRotation(const float q[4]) {
    // Expects four floats, the current rotation quaternion that RenderScene turns into a matrix.
    std::copy(q, q + 4, m_CurQuat);
}

bool C3DView::UpdateScene() {
    // Returns false and keeps the previous m_Scene while there is no molecule or a job is running,
    // so a frame never reads a molecule that is being changed.
    if (!m_pMolecule || m_pMolecule->IsJobRunning()) return false;
    m_Scene = BuildScene(*m_pMolecule);
    return true;
}

// --- GL context ---------------------------------------------------------------------

void C3DView::ReportFailure(const std::string& reason) {
    // Only the first reason is kept and passed to m_OnFailure; the non-empty string then makes
    // resizeGL, paintGL, RenderFrame, PickObject and SaveBitmap do nothing.
    if (!m_strGLFailure.empty()) return;
    m_strGLFailure = reason;
    if (m_OnFailure) m_OnFailure(reason);
}

void C3DView::initializeGL() {
    // A new context: the lists of the map went with the old one.
    m_uEnvelopeLists = 0;
    m_pEnvelopeMesh.reset();
    m_pEnvelopeContext = nullptr;
    QOpenGLContext* current = QOpenGLContext::currentContext();
    // Qt calls this with its own context current; anything else means no usable context.
    if (!current || current != context() || !current->isValid()) {
        ReportFailure("no OpenGL context can be created for the window.");
        return;
    }
    if (current->isOpenGLES()) {
        ReportFailure("the display offers only OpenGL ES, which lacks the lighting the view draws with.");
        return;
    }
    // Earlier errors are not ours (bounded: a lost context reports forever).
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
    // A zero-bit depth buffer would let far objects paint over near ones, since the view relies on
    // the depth test.
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    if (depthBits <= 0) {
        ReportFailure("the window has no depth buffer.");
        return;
    }
    // glGetError after InitGL catches only errors from the set-up, because older ones were drained
    // just before.
    InitGL();
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        ReportFailure(
            zel::Sprintf("OpenGL refused the lighting set-up (error 0x%04x).", static_cast<unsigned>(error)));
}

void C3DView::InitGL() {
    static constexpr GLfloat kAmbient[] = {0.2f, 0.2f, 0.2f, 1.0f};
    static constexpr GLfloat kDiffuse[] = {0.6f, 0.6f, 0.6f, 1.0f};
    static constexpr GLfloat kSpecular[] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Given while the model-view matrix is the identity: the light stays put
    // relative to the eye.
    static constexpr GLfloat kPosition[] = {60.0f, 25.0f, 50.0f, 1.0f};
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_BLEND);
    // Sets the blend function once for the passes that turn blending on later (plot plane,
    // translucent envelope); blending itself stays off by default.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
    glLightfv(GL_LIGHT0, GL_AMBIENT, kAmbient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, kDiffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, kSpecular);
    glLightfv(GL_LIGHT0, GL_POSITION, kPosition);
    glEnable(GL_LIGHT0);
    // Together with GL_COLOR_MATERIAL, each glColor call now sets the front ambient and diffuse
    // reflection; specular and shininess are fixed here for all objects.
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glMaterialfv(GL_FRONT, GL_SPECULAR, kSpecular);
    glMateriali(GL_FRONT, GL_SHININESS, 100);
    // GL_NORMALIZE rescales normals to unit length after transformation, so lighting holds for
    // whatever normals the mesh carries.
    glEnable(GL_NORMALIZE);
}

void C3DView::resizeGL(int w, int h) {
    if (!m_strGLFailure.empty()) return;
    OnSize(w, h);
}

void C3DView::OnSize(int cx, int cy) {
    // A zero height falls back to the width as aspect to avoid dividing by zero; 800 by 600 gives
    // 1.333.
    m_dAspect = cy == 0 ? static_cast<double>(cx) : static_cast<double>(cx) / static_cast<double>(cy);
    // The viewport is set in device pixels: 800 by 600 logical pixels at a ratio of 2 become 1600
    // by 1200, while the aspect keeps logical units.
    const qreal ratio = devicePixelRatio();
    glViewport(0, 0, static_cast<GLsizei>(std::lround(cx * ratio)),
               static_cast<GLsizei>(std::lround(cy * ratio)));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The same perspective (45 degrees, near 0.1, far 5000) is rebuilt in PickObject; the two must
    // match or picks land on the wrong object.
    gluPerspective(45.0, m_dAspect, 0.1, 5000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDrawBuffer(GL_BACK);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
}

void C3DView::paintGL() {
    if (!m_strGLFailure.empty()) return;
    // Leaves any selection mode a pick may have left, so the frame really draws.
    glRenderMode(GL_RENDER);
    RenderScene(false);
}

// Returns an empty image if the window is not valid or GL failed; otherwise it draws a fresh frame
// and reads it back at the viewport's device-pixel size.
QImage C3DView::RenderFrame() {
    if (!isValid() || !m_strGLFailure.empty()) return {};
    makeCurrent();
    glRenderMode(GL_RENDER);
    RenderScene(false);
    // glFinish makes sure drawing is complete before the pixels are read.
    glFinish();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    QImage image(viewport[2], viewport[3], QImage::Format_RGB888);
    // Alignment 1 makes GL write exactly width times 3 bytes for each row, matching an RGB888 scan
    // line without padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadBuffer(GL_BACK);
    // GL rows run bottom up.
    for (int row = 0; row < image.height(); ++row)
        glReadPixels(0, image.height() - 1 - row, image.width(), 1, GL_RGB, GL_UNSIGNED_BYTE,
                     image.scanLine(row));
    // The image's top row came from GL row height minus 1, so it is already upright.
    doneCurrent();
    return image;
}

// --- the scene --------------------------------------------------------------------

void C3DView::RenderScene(bool picking) {
    // Runs before every pass, including selection, so pick names always match what the current
    // scene holds.
    UpdateScene();
    // The map is gone: so are its lists.
    if (!m_Scene.envelopeMap && m_pEnvelopeContext) ReleaseEnvelopeMap();
    glClearColor(static_cast<GLfloat>(m_Background.x), static_cast<GLfloat>(m_Background.y),
                 static_cast<GLfloat>(m_Background.z), 1.0f);

    // Spinning goes on only while the view has the keyboard focus.
    if (QGuiApplication::focusWindow() != this) m_bSpinning = 0;
    // While spinning, each frame adds the last drag rotation to the current one and asks for
    // another frame, so the view keeps turning at the drag's rate until the spin stops.
    if (m_bSpinning) {
        AddQuaternions(m_LastQuat, m_CurQuat, m_CurQuat);
        Invalidate();
    }

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslated(m_Translation.x, m_Translation.y, m_Translation.z);
    // A fixed tilt of 5 degrees about x and minus 5 about y is applied before the user's rotation,
    // so the axes never face the eye exactly head on.
    glRotated(5.0, 1.0, 0.0, 0.0);
    glRotated(-5.0, 0.0, 1.0, 0.0);
    float rotation[4][4];
    BuildRotationMatrix(rotation, m_CurQuat);
    glMultMatrixf(&rotation[0][0]);

    // Only a selection pass rebuilds the name map; ordinary frames leave the map from the last
    // pick untouched.
    if (picking) m_PickNames.clear();
    m_bPicking = picking;
    glInitNames();
    // glLoadName replaces the top of the name stack and fails on an empty one, so this base name
    // must be pushed before any object loads its own name.
    glPushName(scene::kAxesName);
    // Axes are skipped in selection passes so that they can never be picked.
    if (m_Switches.molecularAxes && !picking) {
        if (m_Switches.resolution == 0)
            DrawAxes(1.0f);
        else
            DrawAxesLines(1.0f);
    }
    if (m_Scene.atomicAxes && m_Switches.atomicAxes && !picking) DrawAtomicAxes();
    if (m_Switches.nuclei) DrawNuclei();
    DrawCritPoints();
    if (m_Switches.envelopeMap) DrawEnvelopeMap(m_Scene.centroid, m_Scene.fieldIndex);
    if (m_Switches.bondPaths) DrawBondPaths();
    if (m_Switches.ringPaths) DrawRingPaths();
    if (m_Switches.cagePaths) DrawCagePaths();
    glPopName();
    m_bPicking = false;

    // The plane is drawn after the name stack is popped, and in selection passes too, without a
    // name of its own.
    if (m_Switches.plane && m_Scene.plane) DrawPlotPlane();
    glPopMatrix();
    glFlush();
}

void C3DView::DrawAxes(float scale) {
    // The number of ticks comes from the scale: 1.0 gives 30, so ticks stand at 1 to 29 along each
    // axis.
    const int n = 30 / static_cast<int>(scale);
    const CVector origin;
    const CVector x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    const struct {
        CVector axis, tick1, tick2;
        int code;
    } axes[3] = {{x, y, z, scene::kXAxisCode}, {y, x, z, scene::kYAxisCode}, {z, x, y, scene::kZAxisCode}};
    for (const auto& a : axes) {
        // Each axis is a cylinder of radius 0.05 and length 60 from the origin; the axis vector
        // only gives its direction.
        DrawCylinder(0.05, 60.0, origin, a.axis, a.code, scene::kAxesName);
        for (int i = 1; i < n; ++i) {
            const CVector at = static_cast<double>(i) * a.axis;
            // Each tick is a short cylinder of length 0.2 at one unit steps, along the two other
            // axes.
            DrawCylinder(0.05, 0.2, at, at + a.tick1, a.code, scene::kAxesName);
            DrawCylinder(0.05, 0.2, at, at + a.tick2, a.code, scene::kAxesName);
        }
    }
}

void C3DView::DrawAxesLines(float scale) {
    const int n = 30 / static_cast<int>(scale);
    const CVector origin;
    const CVector x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    const struct {
        CVector axis, tick1, tick2;
        int code;
    } axes[3] = {{x, y, z, scene::kXAxisCode}, {y, x, z, scene::kYAxisCode}, {z, x, y, scene::kZAxisCode}};
    for (const auto& a : axes) {
        Color(CylinderColor(a.code));
        // Line mode doubles coordinates like the rest of the scene, so the axis ends at 120 and
        // ticks stand every 2 units with a length of 0.2.
        Line(origin, 2.0 * 60.0 * a.axis);
        for (int i = 1; i < n; ++i) {
            const CVector at = static_cast<double>(i) * a.axis;
            Line(2.0 * at, 2.0 * (at + 0.1 * a.tick1));
            Line(2.0 * at, 2.0 * (at + 0.1 * a.tick2));
        }
    }
}

void C3DView::DrawAtomicAxes() {
    // Only called when m_Scene.atomicAxes is set, which RenderScene checks first.
    const C3DAtomicAxes& axes = *m_Scene.atomicAxes;
    for (int k = 0; k < 3; ++k) {
        const int code = scene::kXAxisCode + k;
        if (m_Switches.resolution == 0) {
            // In resolution 0 each atomic axis is a cylinder of length 2; otherwise a line from
            // the nucleus to that axis' end, both doubled.
            DrawCylinder(0.05, 2.0, axes.nucleus, axes.ends[k], code, scene::kAxesName);
        } else {
            Color(CylinderColor(code));
            Line(2.0 * axes.nucleus, 2.0 * axes.ends[k]);
        }
    }
}

void C3DView::NoteName(int name, int pick) {
    // A name is the object drawn first under it (names repeat only past the
    // room of their kind).
    if (m_bPicking && pick >= 0) m_PickNames.try_emplace(name, pick);
}

void C3DView::DrawNuclei() {
    for (const C3DSphere& s : m_Scene.nuclei) {
        NoteName(s.name, s.pick);
        DrawSphere(s.radius, s.position, s.code, s.name);
    }
}

void C3DView::DrawCritPoints() {
    // The four kinds follow the order of m_Scene.critPoints: maximum, bond, ring, cage.
    const int on[4] = {m_Switches.maxPoints, m_Switches.bondPoints, m_Switches.ringPoints,
                       m_Switches.cagePoints};
    for (int kind = 0; kind < 4; ++kind) {
        if (!on[kind]) continue;
        for (const C3DSphere& s : m_Scene.critPoints[kind]) {
            NoteName(s.name, s.pick);
            DrawSphere(s.radius, s.position, s.code, s.name);
        }
    }
}

void C3DView::DrawPathCylinders(int kind) {
    for (const C3DCylinder& c : m_Scene.paths[kind]) {
        NoteName(c.name, c.pick);
        DrawCylinder(c.radius, c.length, c.start, c.target, c.code, c.name);
    }
}

void C3DView::DrawBondPaths() {
    DrawPathCylinders(0);
}

void C3DView::DrawRingPaths() {
    DrawPathCylinders(1);
}

void C3DView::DrawCagePaths() {
    DrawPathCylinders(2);
}

void C3DView::DrawPlotPlane() {
    const auto& [c0, c1, c2] = *m_Scene.plane;
    // c3 is c1 plus c2 minus c0, the fourth corner of the parallelogram spanned from c0, and the
    // two triangles fill it.
    const CVector c3 = c0 + (c1 - c0) + (c2 - c0);
    glEnable(GL_BLEND);
    glBegin(GL_TRIANGLES);
    // With GL_SRC_ALPHA and GL_ONE, the half-alpha grey adds half its colour to whatever lies
    // behind it.
    glColor4f(0.8f, 0.8f, 0.8f, 0.5f);
    Vertex(2.0 * c0);
    Vertex(2.0 * c1);
    Vertex(2.0 * c2);
    Vertex(2.0 * c2);
    Vertex(2.0 * c3);
    Vertex(2.0 * c1);
    glEnd();
    glDisable(GL_BLEND);
}

void C3DView::DrawEnvelopeMap(CVector centroid, int fieldIndex) {
    // With no map or no grid there is nothing to build, and the cached mesh and lists are left as
    // they are.
    if (!m_Scene.envelopeMap || !m_Scene.envelopeMap->grid) return;
    PrepareEnvelopeMap(centroid, fieldIndex);
    if (!m_pEnvelopeMesh) return;
    // Blending is switched on only for the map's own drawing and off again after it, so later
    // objects draw opaque.
    if (m_pEnvelopeMesh->blend) glEnable(GL_BLEND);
    // Selection passes draw the map as they always did: Mesa's selection
    // mode crashes on some display lists (spheres).
    if (m_bPicking)
        EmitEnvelopeMesh(*m_pEnvelopeMesh, 0, false, 0);
    else if (m_uEnvelopeLists != 0)
        glCallList(m_uEnvelopeLists);
    else
        EmitEnvelopeMesh(*m_pEnvelopeMesh, 0, true, m_nSphereBatchLimit);
    if (m_pEnvelopeMesh->blend) glDisable(GL_BLEND);
}

void C3DView::PrepareEnvelopeMap(CVector centroid, int fieldIndex) {
    const C3DEnvelopeMap& map = *m_Scene.envelopeMap;
    // The key holds every input that shapes the mesh, including the grid's revision and the batch
    // limit, so any change to one of them leads to a rebuild.
    const SEnvelopeKey key{
        map.grid->GetRevision(), map.minValue,    map.maxValue,    map.sphereSize, map.minColor, map.maxColor,
        map.transparency,        map.surfaceOnly, map.displayMode, map.tolerance,  centroid,     fieldIndex,
        m_nSphereBatchLimit};
    const QOpenGLContext* current = QOpenGLContext::currentContext();
    // The cache is reused only if it was built in this same context with an equal key; else the
    // old lists are released first.
    if (m_pEnvelopeMesh && m_pEnvelopeContext == current && key == m_EnvelopeKey) return;
    ReleaseEnvelopeMap();

    m_pEnvelopeMesh = std::make_unique<C3DEnvelopeMesh>(BuildEnvelopeMesh(map, centroid, fieldIndex));
    m_EnvelopeKey = key;
    m_pEnvelopeContext = current;
    // Errors before ours are not ours (bounded: a lost context reports forever).
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
    // Two lists are made: lists + 1 holds a single sphere, and lists holds the whole map, which
    // calls lists + 1 for each sphere.
    const GLuint lists = glGenLists(2);
    // If no list ids can be had, m_uEnvelopeLists stays 0 and DrawEnvelopeMap emits the mesh
    // directly on each frame.
    if (lists == 0) return;
    glNewList(lists + 1, GL_COMPILE);
    // The sphere list stays empty for a triangle mesh, which never calls it.
    if (!m_pEnvelopeMesh->triangles) {
        const Quadric quadric(gluNewQuadric());
        if (quadric) gluSphere(quadric.get(), m_pEnvelopeMesh->sphereRadius, 10, 10);
    }
    glEndList();
    glNewList(lists, GL_COMPILE);
    EmitEnvelopeMesh(*m_pEnvelopeMesh, lists + 1, true, m_nSphereBatchLimit);
    glEndList();
    // Without room for the lists the mesh is drawn as it is, every frame.
    if (glGetError() != GL_NO_ERROR)
        glDeleteLists(lists, 2);
    else
        m_uEnvelopeLists = lists;
}

void C3DView::EmitSphereBatches(const C3DEnvelopeMesh& mesh) {
    // One sphere model is built for the mesh's radius and copied for each sphere of a batch,
    // offset to that sphere's doubled position.
    const C3DSphereModel model = TessellateSphere(mesh.sphereRadius, 10, 10);
    const std::size_t vertices = model.VertexCount(), corners = model.corners.size();
    if (vertices == 0 || mesh.spheres.empty()) return;
    // A batch is at most kSpheresPerBatch spheres, or fewer when the mesh has fewer spheres.
    const std::size_t batch = std::min(kSpheresPerBatch, mesh.spheres.size());
    // Every batch has the same normals and corners; only the places and
    // colours are the batch's own.
    std::vector<float> normals(3 * vertices * batch), places(3 * vertices * batch), colors(4 * vertices * batch);
    std::vector<GLuint> indices(corners * batch);
    for (std::size_t n = 0; n < batch; ++n) {
        std::copy(model.normals.begin(), model.normals.end(), normals.begin() + 3 * vertices * n);
        for (std::size_t c = 0; c < corners; ++c)
            indices[corners * n + c] = static_cast<GLuint>(vertices * n + model.corners[c]);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, places.data());
    glNormalPointer(GL_FLOAT, 0, normals.data());
    glColorPointer(4, GL_FLOAT, 0, colors.data());
    // The last batch may hold fewer spheres; only its first count blocks are refilled, and only
    // corners times count indices are drawn, so stale data past them is never read.
    for (std::size_t first = 0; first < mesh.spheres.size(); first += batch) {
        const std::size_t count = std::min(batch, mesh.spheres.size() - first);
        for (std::size_t n = 0; n < count; ++n) {
            const C3DEnvelopeSphere& sphere = mesh.spheres[first + n];
            const CVector at = 2.0 * sphere.position;
            float* place = places.data() + 3 * vertices * n;
            float* color = colors.data() + 4 * vertices * n;
            for (std::size_t v = 0; v < vertices; ++v) {
                place[3 * v] = static_cast<float>(at.x + model.vertices[3 * v]);
                place[3 * v + 1] = static_cast<float>(at.y + model.vertices[3 * v + 1]);
                place[3 * v + 2] = static_cast<float>(at.z + model.vertices[3 * v + 2]);
                std::copy(sphere.color, sphere.color + 4, color + 4 * v);
            }
        }
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(corners * count), GL_UNSIGNED_INT, indices.data());
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void C3DView::EmitEnvelopeMesh(const C3DEnvelopeMesh& mesh, unsigned int sphereList, bool arrays,
                               std::size_t batchLimit) {
    if (mesh.triangles) {
        // The triangles carry a name of their own, for which picking shows
        // nothing.
        glLoadName(static_cast<GLuint>(scene::kEnvelopeMapName));
        // Three corners per triangle; vertices, normals and colours are laid out one entry per
        // corner.
        const std::size_t corners = 3 * mesh.TriangleCount();
        if (corners == 0) return;
        // Selection passes take this path, giving each corner through glBegin and glEnd.
        if (!arrays) {
            glBegin(GL_TRIANGLES);
            for (std::size_t n = 0; n < corners; ++n) {
                glColor4fv(mesh.colors.data() + 4 * n);
                glNormal3fv(mesh.normals.data() + 3 * n);
                glVertex3fv(mesh.vertices.data() + 3 * n);
            }
            glEnd();
            return;
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        // Pieces a GLsizei counts.
        constexpr std::size_t kPiece = 3u << 20;
        for (std::size_t first = 0; first < corners; first += kPiece) {
            // Each piece moves the array pointers to its first corner and draws from index 0.
            glVertexPointer(3, GL_FLOAT, 0, mesh.vertices.data() + 3 * first);
            glNormalPointer(GL_FLOAT, 0, mesh.normals.data() + 3 * first);
            glColorPointer(4, GL_FLOAT, 0, mesh.colors.data() + 4 * first);
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(std::min(kPiece, corners - first)));
        }
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        return;
    }
    // Translucent spheres stay one by one: where they overlap, what shows
    // hangs on depth ties the last bit of a corner decides.
    if (arrays && !mesh.blend && mesh.spheres.size() <= batchLimit) {
        EmitSphereBatches(mesh);
        return;
    }
    // Only spheres take names of their own, one each.
    GLuint name = static_cast<GLuint>(scene::kFirstEnvelopeSphereName);
    for (const C3DEnvelopeSphere& sphere : mesh.spheres) {
        glColor4fv(sphere.color);
        const CVector at = 2.0 * sphere.position;
        // Each sphere is placed by translating there and back, which leaves the model-view matrix
        // as it was for the next object.
        glTranslated(at.x, at.y, at.z);
        glLoadName(name++);
        // A compiled sphere list is called when one is given; otherwise a new quadric draws the
        // sphere at the mesh's radius.
        if (sphereList != 0) {
            glCallList(sphereList);
        } else {
            const Quadric quadric(gluNewQuadric());
            if (quadric) gluSphere(quadric.get(), mesh.sphereRadius, 10, 10);
        }
        glTranslated(-at.x, -at.y, -at.z);
    }
}

void C3DView::ReleaseEnvelopeMap() {
    // The list ids are deleted only while their own context is current; otherwise they are
    // forgotten, and the mesh and context are cleared in both cases.
    if (m_uEnvelopeLists != 0 && m_pEnvelopeContext && QOpenGLContext::currentContext() == m_pEnvelopeContext)
        glDeleteLists(m_uEnvelopeLists, 2);
    m_uEnvelopeLists = 0;
    m_pEnvelopeMesh.reset();
    m_pEnvelopeContext = nullptr;
}

CVector C3DView::GetEnvelopeNormal(const CEnvGrid& grid, int nx, int ny, int nz, int i, int j, int k) {
    return EnvelopeNormal(grid, nx, ny, nz, i, j, k);
}

void C3DView::DrawSphere(double radius, CVector position, int code, int name, float r, float g, float b,
                         float a) {
    // Code -4 asks for the explicit RGBA given; any other code takes its colour from SphereColor.
    if (code == -4)
        glColor4f(r, g, b, a);
    else
        Color(SphereColor(code));
    const Quadric quadric(gluNewQuadric());
    if (!quadric) return;
    const CVector at = 2.0 * position;
    glTranslated(at.x, at.y, at.z);
    // The name is loaded before drawing, so in selection passes a hit on this sphere reports that
    // name.
    glLoadName(static_cast<GLuint>(name));
    gluSphere(quadric.get(), radius, 10, 10);
    glTranslated(-at.x, -at.y, -at.z);
}

void C3DView::DrawCylinder(double radius, double length, CVector start, CVector target, int code, int name) {
    CCylinderTurn turn;
    // Two equal points give no direction and nothing to draw.
    if (!CylinderTurn(target - start, turn)) return;
    Color(CylinderColor(code));
    const Quadric quadric(gluNewQuadric());
    if (!quadric) return;
    static constexpr GLfloat kBlack[] = {0.0f, 0.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, kBlack);
    glLoadName(static_cast<GLuint>(name));
    if (m_Switches.resolution == 0) {
        const CVector at = 2.0 * start;
        glTranslated(at.x, at.y, at.z);
        glRotated(turn.angle, turn.axis.x, turn.axis.y, turn.axis.z);
        // gluCylinder builds along its local z axis with the given length, so the cylinder's
        // length comes from length, not from the distance to target.
        gluCylinder(quadric.get(), radius, radius, length, 10, 10);
        glRotated(-turn.angle, turn.axis.x, turn.axis.y, turn.axis.z);
        glTranslated(-at.x, -at.y, -at.z);
    } else {
        // In line mode the line runs from start to target, both doubled, and length is not used.
        Line(2.0 * start, 2.0 * target);
    }
}

// --- mouse ------------------------------------------------------------------------

void C3DView::OnLButtonDown(int x, int y) {
    m_bLeftButtonDown = 1;
    // A new press stops any spin left from before and starts tracking from this point.
    m_bSpinning = 0;
    m_bTracking = 1;
    m_nLastX = x;
    m_nLastY = y;
    Invalidate();
}

void C3DView::OnMouseMove(int x, int y) {
    // Moves count only while the left button is down and tracking is set; hover moves are ignored.
    if (!m_bLeftButtonDown || m_bTracking != 1) return;
    m_nWidth = width();
    m_nHeight = height();
    // A window with no size would divide by zero in the mapping below.
    if (m_nWidth <= 0 || m_nHeight <= 0) return;
    const float w = static_cast<float>(m_nWidth);
    const float h = static_cast<float>(m_nHeight);
    // Both points are mapped to the range minus 1 to 1 with y up: in a 400 by 200 view, x = 300
    // gives 0.5 and y = 100 gives 0.
    Trackball(m_LastQuat, (2.0f * static_cast<float>(m_nLastX) - w) / w,
              (h - 2.0f * static_cast<float>(m_nLastY)) / h, (2.0f * static_cast<float>(x) - w) / w,
              (h - 2.0f * static_cast<float>(y)) / h);
    m_nLastX = x;
    m_nLastY = y;
    // Turning the spin on lets RenderScene apply m_LastQuat each frame until the button is
    // released.
    m_bSpinning = 1;
    Invalidate();
}

void C3DView::OnLButtonUp() {
    m_bLeftButtonDown = 0;
    m_bTracking = 0;
    // Releasing the button stops the spin, so the view halts where it is.
    m_bSpinning = 0;
}

void C3DView::OnLButtonDblClk(int x, int y) {
    // The button flag is set only while picking runs and is cleared afterwards.
    m_bLeftButtonDown = 1;
    m_DblClkPoint = QPoint(x, y);
    PickObject(x, y);
    m_bLeftButtonDown = 0;
}

void C3DView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        OnLButtonDblClk(at.x(), at.y());
    }
    QOpenGLWindow::mouseDoubleClickEvent(event);
}

void C3DView::mousePressEvent(QMouseEvent* event) {
    // A click gives the view the keyboard (and so lets it spin).
    if (QGuiApplication::focusWindow() != this) requestActivate();
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        OnLButtonDown(at.x(), at.y());
    }
    QOpenGLWindow::mousePressEvent(event);
}

void C3DView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    OnMouseMove(at.x(), at.y());
    QOpenGLWindow::mouseMoveEvent(event);
}

void C3DView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) OnLButtonUp();
    QOpenGLWindow::mouseReleaseEvent(event);
}

// --- keys -------------------------------------------------------------------------

void C3DView::DoubleFactor() {
    // Doubling stops at the limit: a held Shift key repeats without end.
    m_nFactor = std::min(m_nFactor * 2, kMaxFactor);
}

void C3DView::HalveFactor() {
    // Integer halving stops at 1, so the factor never reaches 0.
    if (m_nFactor > 1) m_nFactor /= 2;
}

void C3DView::OnKeyDown(int key) {
    // The step for moving scales with the factor: a factor of 4 moves 0.8 scene units per key
    // press.
    const double step = 0.2 * m_nFactor;
    switch (key) {
    case VK_TAB:
        // Tab, Shift, Control and S return without repainting, since they change nothing on
        // screen.
        m_nFactor = 1;
        return;
    case VK_SHIFT:
        DoubleFactor();
        return;
    case VK_CONTROL:
        HalveFactor();
        return;
    case VK_SPACE: {
        m_Translation = CVector(0, 0, -16);
        // Resets the translation to 16 units back and rebuilds the current rotation from a drag of
        // zero length.
        Trackball(m_CurQuat, 0.0f, 0.0f, 0.0f, 0.0f);
        m_bSpinning = 0;
        m_bTracking = 0;
        break;
    }
    case VK_LEFT:
        m_Translation.x -= step;
        break;
    case VK_UP:
        m_Translation.y += step;
        break;
    case VK_RIGHT:
        m_Translation.x += step;
        break;
    case VK_DOWN:
        m_Translation.y -= step;
        break;
    case 'A':
        Toggle(m_Switches.atomicAxes);
        break;
    case 'B':
        Toggle(m_Switches.bondPaths);
        break;
    case 'C':
        Toggle(m_Switches.cagePaths);
        break;
    case 'L':
        Toggle(m_Switches.resolution);
        break;
    case 'M':
        Toggle(m_Switches.molecularAxes);
        break;
    case 'R':
        Toggle(m_Switches.ringPaths);
        break;
    case 'S':
        SaveBitmap();
        return;
    case 'X':
        m_Translation.z -= step;
        break;
    case 'Z':
        m_Translation.z += step;
        break;
    default:
        return;
    }
    // Every key that moved the view or flipped a switch ends here with a repaint.
    Invalidate();
}

void C3DView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_F1) {
        OnHelp();
        return;
    }
    // The menu key or Shift+F10 opens the context menu from the keyboard, centred on the view.
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier))) {
        OnContextMenu(QPoint(-1, -1), true);
        return;
    }
    // Qt key codes are mapped onto the virtual-key codes that OnKeyDown switches on.
    static constexpr std::pair<int, int> kNamedKeys[] = {
        {Qt::Key_Tab, VK_TAB},   {Qt::Key_Shift, VK_SHIFT}, {Qt::Key_Control, VK_CONTROL},
        {Qt::Key_Left, VK_LEFT}, {Qt::Key_Up, VK_UP},       {Qt::Key_Right, VK_RIGHT},
        {Qt::Key_Down, VK_DOWN}};
    for (const auto& [qtKey, virtualKey] : kNamedKeys) {
        if (key == qtKey) {
            OnKeyDown(virtualKey);
            return;
        }
    }
    // Space and the letters carry their virtual-key codes (upper case).
    if (key == Qt::Key_Space || (key >= Qt::Key_A && key <= Qt::Key_Z)) {
        OnKeyDown(key);
        return;
    }
    // Unhandled keys go to the base class so they can propagate.
    QOpenGLWindow::keyPressEvent(event);
}

void C3DView::OnHelp() {
    const zel::ScopedDialogOwner owner(m_pOwner);
    zel::ShowHelpTopic(kHelpTopic);
}

// --- context menu and switches ------------------------------------------------

bool C3DView::event(QEvent* event) {
    // Context-menu events are handled here in full and marked as accepted; all others go on to the
    // base class.
    if (event->type() == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        OnContextMenu(menuEvent->globalPos(), menuEvent->reason() == QContextMenuEvent::Keyboard);
        return true;
    }
    return QOpenGLWindow::event(event);
}

std::vector<C3DView::SMenuItem> C3DView::BuildContextMenu() {
    // The scene is brought up to date first so that items reflect what the molecule holds now.
    UpdateScene();
    const C3DScene& s = m_Scene;
    SSwitches& sw = m_Switches;
    std::vector<SMenuItem> items;
    // A kind the molecule does not have gets no item, and its switch goes back
    // on so that it shows once the kind appears.
    const auto offer = [&](bool present, int id, const char* text, int& value) {
        if (present)
            items.push_back({id, text, value == 1});
        else
            value = 1;
    };
    items.push_back({ID_MOLECULAR_AXES, "Molecular Axis Switch On/Off", sw.molecularAxes == 1});
    offer(s.hasCurrentAtom, ID_ATOMIC_AXES, "Atomic Axis Switch On/Off", sw.atomicAxes);
    offer(s.hasAtoms, ID_NUCLEI, "Nuclei Switch On/Off", sw.nuclei);
    offer(s.hasCritPoints[1], ID_BOND_PATHS, "Bond Paths Switch On/Off", sw.bondPaths);
    // Ring paths are offered only with both bond and ring critical points present, and cage paths
    // only with both ring and cage points.
    offer(s.hasCritPoints[1] && s.hasCritPoints[2], ID_RING_PATHS, "Ring Paths Switch On/Off", sw.ringPaths);
    offer(s.hasCritPoints[3] && s.hasCritPoints[2], ID_CAGE_PATHS, "Cage Paths Switch On/Off", sw.cagePaths);
    offer(s.hasCritPoints[0], ID_MAX_POINTS, "(3,-3) Critical Points Switch On/Off", sw.maxPoints);
    offer(s.hasCritPoints[1], ID_BOND_POINTS, "(3,-1) Critical Points On/Off", sw.bondPoints);
    offer(s.hasCritPoints[2], ID_RING_POINTS, "(3,+1) Critical Points Switch On/Off", sw.ringPoints);
    offer(s.hasCritPoints[3], ID_CAGE_POINTS, "(3,+3) Critical Points Switch On/Off", sw.cagePoints);
    if (s.hasEnvelope) items.push_back({ID_ENVELOPE_MAP, "Envelope Map Switch On/Off", sw.envelopeMap == 1});
    items.push_back({ID_RESOLUTION, "Resolution Switch On/Off", sw.resolution == 1});
    // A row of 54 dashes is shown as a plain item; choosing it reaches the default case of
    // OnSwitchCommand and does nothing.
    items.push_back({ID_SEPARATOR_ROW, std::string(54, '-'), false});
    items.push_back({ID_FACTOR_INCREASE, "Increase Translation/Zoom Factor", false});
    items.push_back({ID_FACTOR_DECREASE, "Decrease Translation/Zoom Factor", false});
    items.push_back({ID_FACTOR_RESET, "Reset Translation/Zoom Factor", false});
    items.push_back({ID_BACKGROUND, "Set Background Color", false});
    return items;
}

void C3DView::OnContextMenu(QPoint screenPoint, bool keyboard) {
    // Opened from the keyboard, the menu has no mouse point: show it at the
    // middle of the view rather than at a screen corner.
    if (keyboard) screenPoint = mapToGlobal(QPoint(width() / 2, height() / 2));
    QMenu menu(m_pOwner);
    for (const SMenuItem& item : BuildContextMenu()) {
        QAction* action = menu.addAction(QString::fromStdString(item.text));
        action->setData(item.id);
        // Ids up to ID_RESOLUTION are treated as switches and shown with a check mark; the rest
        // are plain commands.
        if (item.id <= ID_RESOLUTION) {
            action->setCheckable(true);
            action->setChecked(item.checked);
        }
    }
    // Centred on the point, 3 pixels above it.
    const QPoint at(screenPoint.x() - menu.sizeHint().width() / 2, screenPoint.y() - 3);
    // exec blocks until the user chooses or dismisses; dismissing returns null and does nothing.
    if (QAction* chosen = menu.exec(at)) OnSwitchCommand(chosen->data().toInt());
}

void C3DView::OnSwitchCommand(int id) {
    // Its messages and dialogs belong to this window, not the main one.
    const zel::ScopedDialogOwner owner(m_pOwner);
    SSwitches& sw = m_Switches;
    // Switch commands set this pointer and are flipped together at the end; other commands return
    // from inside the switch.
    int* toggled = nullptr;
    switch (id) {
    case ID_MOLECULAR_AXES:
        toggled = &sw.molecularAxes;
        break;
    case ID_ATOMIC_AXES:
        toggled = &sw.atomicAxes;
        break;
    case ID_NUCLEI:
        toggled = &sw.nuclei;
        break;
    case ID_BOND_PATHS:
        toggled = &sw.bondPaths;
        break;
    case ID_RING_PATHS:
        toggled = &sw.ringPaths;
        break;
    case ID_CAGE_PATHS:
        toggled = &sw.cagePaths;
        break;
    case ID_MAX_POINTS:
        toggled = &sw.maxPoints;
        break;
    case ID_BOND_POINTS:
        toggled = &sw.bondPoints;
        break;
    case ID_RING_POINTS:
        toggled = &sw.ringPoints;
        break;
    case ID_CAGE_POINTS:
        toggled = &sw.cagePoints;
        break;
    case ID_ENVELOPE_MAP:
        toggled = &sw.envelopeMap;
        break;
    case ID_RESOLUTION:
        toggled = &sw.resolution;
        break;
    case ID_FACTOR_INCREASE:
        DoubleFactor();
        zel::ShowMessageBox("Translation/Zoom factor increased.\n");
        return;
    case ID_FACTOR_DECREASE:
        HalveFactor();
        zel::ShowMessageBox("Translation/Zoom factor decreased.\n");
        return;
    case ID_FACTOR_RESET:
        m_nFactor = 1;
        zel::ShowMessageBox("Translation/Zoom factor reset to default.\n");
        return;
    case ID_BACKGROUND:
        // The current background, stored as components from 0 to 1, seeds the dialog, and the
        // chosen colour is scaled back: a red of 128 becomes 0.502.
        if (const std::optional<QColor> color = ChooseColor(QColor::fromRgbF(m_Background.x, m_Background.y, m_Background.z), m_pOwner))
            m_Background = CVector(color->red() / 255.0, color->green() / 255.0, color->blue() / 255.0);
        // The view is repainted even if the choice was cancelled.
        Invalidate();
        return;
    default:
        return; // 1042 and 1047 to 1054 do nothing
    }
    Toggle(*toggled);
    Invalidate();
}

// --- picking ----------------------------------------------------------------------

void C3DView::PickObject(int x, int y) {
    if (!isValid() || !m_strGLFailure.empty()) return;
    makeCurrent();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The selection buffer lives on the stack and is read only after glRenderMode returns to
    // GL_RENDER, which fills it and returns the hit count.
    std::array<GLuint, kSelectBufferSize> buffer{};
    glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    // The projection is pushed before entering select mode, so the normal projection can be
    // restored after the pass.
    glRenderMode(GL_SELECT);
    glLoadIdentity();
    // The one pixel under the mouse, in device pixels, GL's rows running up.
    const double ratio = devicePixelRatio();
    // Rows are flipped to GL's bottom-up order: with a viewport 600 device pixels high and a ratio
    // of 1, y = 100 becomes 499.5.
    gluPickMatrix((x + 0.5) * ratio, viewport[3] - (y + 0.5) * ratio, 1.0, 1.0, viewport);
    gluPerspective(45.0, m_dAspect, 0.1, 5000.0);
    RenderScene(true);
    const GLint hits = glRenderMode(GL_RENDER);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    doneCurrent();

    // The projection is back before a dialog opens: the view repaints behind it.
    const std::optional<std::uint32_t> name = FirstHitName(buffer.data(), buffer.size(), hits);
    ShowPickedObject(name ? static_cast<int>(*name) : 0);
}

void C3DView::ShowPickedObject(int name) {
    const zel::ScopedDialogOwner owner(m_pOwner);
    // Name 0 is the only case that tells the user nothing was chosen; unknown names are passed
    // over quietly.
    if (name == 0) {
        zel::ShowMessageBox(kNothingChosen);
        return;
    }
    const auto found = m_PickNames.find(name);
    // A name not recorded in the last selection pass, or one whose index falls outside
    // m_Scene.targets, opens no dialog.
    if (found == m_PickNames.end() || found->second < 0 ||
        found->second >= static_cast<int>(m_Scene.targets.size()))
        return;
    const C3DPickTarget& target = m_Scene.targets[static_cast<std::size_t>(found->second)];
    switch (target.kind) {
    case C3DPickTarget::Kind::Nucleus:
        m_PickedAtom = PickedAtom(target);
        ShowAtomDialog();
        break;
    case C3DPickTarget::Kind::CritPoint:
        m_PickedCritPoint = PickedCritPoint(target);
        ShowCritPointDialog();
        break;
    case C3DPickTarget::Kind::Path:
        // Path details are shown only for field index 0; other fields let the pick pass without a
        // dialog.
        if (m_Scene.fieldIndex != 0) return;
        m_PickedPath = PickedPath(target);
        ShowGradPathDialog();
        break;
    }
}

void C3DView::ShowAtomDialog() {
    C3DAtomdlg dialog(m_PickedAtom, m_pOwner);
    // Edits are copied back into the picked atom only when the dialog ends with OK.
    if (dialog.DoModal() != zel::IDOK) return;
    m_PickedAtom.element = dialog.m_strElement;
    m_PickedAtom.number = dialog.m_nNumber;
    m_PickedAtom.position = CVector(dialog.m_dX, dialog.m_dY, dialog.m_dZ);
}

void C3DView::ShowCritPointDialog() {
    // This dialog also receives the molecule, unlike the atom and path dialogs.
    C3DCritPtdlg dialog(m_PickedCritPoint, m_pMolecule, m_pOwner);
    if (dialog.DoModal() != zel::IDOK) return;
    m_PickedCritPoint.type = dialog.m_strType;
    m_PickedCritPoint.number = dialog.m_nNumber;
    m_PickedCritPoint.position = CVector(dialog.m_dX, dialog.m_dY, dialog.m_dZ);
}

// On OK the path's end types, number, end points and length are all taken from the dialog; on
// cancel the picked path is left as it was.
void C3DView::ShowGradPathDialog() {
    C3DGradPathdlg dialog(m_PickedPath, m_pOwner);
    if (dialog.DoModal() != zel::IDOK) return;
    m_PickedPath.startType = dialog.m_strStartType;
    m_PickedPath.endType = dialog.m_strEndType;
    m_PickedPath.number = dialog.m_nNumber;
    m_PickedPath.start = CVector(dialog.m_dStartX, dialog.m_dStartY, dialog.m_dStartZ);
    m_PickedPath.end = CVector(dialog.m_dEndX, dialog.m_dEndY, dialog.m_dEndZ);
    m_PickedPath.length = dialog.m_dLength;
}

// --- bitmap export ----------------------------------------------------------------

void C3DView::SaveBitmap() {
    const zel::ScopedDialogOwner owner(m_pOwner);
    // The frame is drawn anew and read from the buffer it was drawn into,
    // before any swap leaves that buffer undefined.
    std::optional<CDib> dib;
    // Without a valid window, or after a GL failure, no frame is read and the user is told no
    // bitmap can be made.
    if (isValid() && m_strGLFailure.empty()) {
        makeCurrent();
        glRenderMode(GL_RENDER);
        RenderScene(false);
        glReadBuffer(GL_BACK);
        // The frame is read before doneCurrent and before any swap, while the back buffer still
        // holds it.
        dib = ReadGLFrameBuffer();
        doneCurrent();
    }
    if (!dib) {
        zel::ShowMessageBox(kNoBitmap);
        return;
    }
    zel::SFileRequest request;
    request.save = true;
    request.filter = "Bitmap Files (*.bmp)|*.bmp||";
    request.defaultExtension = "bmp";
    request.fileName = "*.bmp";
    request.overwritePrompt = true;
    // A cancelled file choice returns nothing and ends the export quietly.
    const std::optional<std::string> path = zel::ChooseFile(request);
    if (!path) return;
    std::string reason;
    // A non-zero result from WriteBitmapFile counts as failure, and the reason it filled in is
    // shown below the message.
    if (WriteBitmapFile(*path, *dib, &reason) != 0)
        zel::ShowMessageBox(std::string(kCannotSave) + "\n" + reason);
}

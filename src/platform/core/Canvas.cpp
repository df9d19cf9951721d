/*
 * Implements a drawing canvas that holds device-context style state: window and viewport origins,
 * a scale, pen, brush, font, text colour and alignment, clip and current position. It maps logical
 * coordinates to device coordinates with y flipped. Each Set or Select call stores the new value,
 * calls its matching On member and returns the previous value so the caller can restore it.
 * Drawing calls drop trivial input and pass the rest to Draw members.
 */
#include "platform/core/Canvas.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/core/NonFiniteWatch.h"

namespace zel {

// Saturates rather than casting out of range: 1e10 gives INT_MAX, negative infinity gives INT_MIN
// and NaN gives 0. Any non-finite value is noted first.
int TruncToInt(double value) {
    if (!std::isfinite(value)) CNonFiniteWatch::NoteTruncated();
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

namespace {

// Rounds halves away from zero before the saturating truncation: 2.5 gives 3 and -2.5 gives -3.
int RoundToInt(double value) {
    return TruncToInt(std::round(value));
}

} // namespace

CRect CRect::Normalized() const {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

bool CRect::Contains(CPoint p) const {
    const CRect r = Normalized();
    // Half-open, so the right and bottom edges are outside. A reversed rectangle is normalized
    // first, so {10,0,0,10} contains (5,5).
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void LOGFONT::SetFaceName(std::string_view name) {
    // Keeps at least one byte for the terminating zero that the memset below leaves in place.
    std::size_t length = std::min(name.size(), kFaceSize - 1);
    // Back up to the start of a UTF-8 sequence if the cut falls inside one.
    if (length < name.size()) {
        // UTF-8 continuation bytes match 10xxxxxx, so stepping back to a lead byte drops the
        // partial character.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memset(FaceName, 0, sizeof FaceName);
    std::memcpy(FaceName, name.data(), length);
}

std::string LOGFONT::GetFaceName() const {
    // strnlen stops at kFaceSize even if the array holds no zero.
    return std::string(FaceName, strnlen(FaceName, kFaceSize));
}

// A non-positive, NaN or infinite scale becomes 1, which keeps the division in DPtoLP finite.
CCanvas::CCanvas(double scale) : m_dScale(scale > 0.0 && std::isfinite(scale) ? scale : 1.0) {
    m_Font = DefaultFont();
}

LOGFONT CCanvas::DefaultFont() {
    LOGFONT font;
    font.Height = -400;
    font.Weight = 400;
    font.OutPrecision = 3;
    font.Quality = 1;
    font.PitchAndFamily = 34;
    font.SetFaceName("Arial");
    return font;
}

CPoint CCanvas::SetWindowOrg(int x, int y) {
    const CPoint previous = m_WindowOrg;
    m_WindowOrg = {x, y};
    OnWindowOrg();
    return previous;
}

CPoint CCanvas::SetViewportOrg(int x, int y) {
    const CPoint previous = m_ViewportOrg;
    m_ViewportOrg = {x, y};
    OnViewportOrg();
    return previous;
}

void CCanvas::ToDevice(double x, double y, double& deviceX, double& deviceY) const {
    // Device y grows downwards, so the logical y offset is subtracted. With viewport (100,100),
    // window (0,0) and scale 2, logical (10,10) maps to device (120,80).
    deviceX = m_ViewportOrg.x + (x - m_WindowOrg.x) * m_dScale;
    deviceY = m_ViewportOrg.y - (y - m_WindowOrg.y) * m_dScale;
}

CPoint CCanvas::LPtoDP(CPoint logical) const {
    double x = 0.0;
    double y = 0.0;
    ToDevice(logical.x, logical.y, x, y);
    return {RoundToInt(x), RoundToInt(y)};
}

CPoint CCanvas::DPtoLP(CPoint device) const {
    // Inverse of ToDevice, rounded: under the same settings, device (120,80) maps back to (10,10).
    const double x = m_WindowOrg.x + (static_cast<double>(device.x) - m_ViewportOrg.x) / m_dScale;
    const double y = m_WindowOrg.y - (static_cast<double>(device.y) - m_ViewportOrg.y) / m_dScale;
    return {RoundToInt(x), RoundToInt(y)};
}

SPen CCanvas::SelectPen(const SPen& pen) {
    const SPen previous = m_Pen;
    m_Pen = pen;
    OnPen();
    return previous;
}

SBrush CCanvas::SelectBrush(const SBrush& brush) {
    const SBrush previous = m_Brush;
    m_Brush = brush;
    OnBrush();
    return previous;
}

LOGFONT CCanvas::SelectFont(const LOGFONT& font) {
    const LOGFONT previous = m_Font;
    m_Font = font;
    OnFont();
    return previous;
}

COLORREF CCanvas::SetTextColor(COLORREF color) {
    const COLORREF previous = m_TextColor;
    m_TextColor = color;
    OnTextColor();
    return previous;
}

unsigned CCanvas::SetTextAlign(unsigned align) {
    const unsigned previous = m_TextAlign;
    m_TextAlign = align;
    OnTextAlign();
    return previous;
}

void CCanvas::SetClipRect(std::optional<CRect> device) {
    // A reversed rectangle is stored normalized, and nullopt removes clipping.
    m_Clip = device ? std::optional<CRect>(device->Normalized()) : std::nullopt;
    OnClip();
}

void CCanvas::MoveTo(int x, int y) {
    m_Position = {x, y};
    OnMoveTo(m_Position);
}

void CCanvas::LineTo(int x, int y) {
    // The new position is kept before drawing, so the next LineTo starts where this one ends.
    const CPoint from = m_Position;
    m_Position = {x, y};
    DrawLine(from, m_Position);
}

void CCanvas::Polyline(std::span<const CPoint> points) {
    // Fewer than two points draw nothing.
    if (points.size() >= 2) DrawPolyline(points);
}

void CCanvas::Polygon(std::span<const CPoint> points) {
    if (points.size() >= 2) DrawPolygon(points);
}

void CCanvas::Rectangle(const CRect& rect) {
    DrawRectangle(rect);
}

void CCanvas::Ellipse(const CRect& bounds) {
    DrawEllipse(bounds);
}

void CCanvas::TextOut(int x, int y, std::string_view text) {
    if (!text.empty()) DrawText({x, y}, text);
}

} // namespace zel

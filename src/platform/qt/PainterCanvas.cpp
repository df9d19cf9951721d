/*
 * Draws a canvas's figures with a QPainter and measures text with Qt font metrics, all in logical
 * units of 0.01 mm. Each LOGFONT becomes a QFont whose pixel size is given in logical units, so
 * the free measuring functions, CQtMeasureCanvas and DrawText give the same sizes. Points go
 * through the base class's ToDevice before they reach the painter. OnPen, OnBrush and OnClip copy
 * the canvas's current pen, brush and clip into the painter.
 */
#include "platform/qt/PainterCanvas.h"

#include <QFontMetricsF>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zel {

namespace {

// Fonts beyond a metre are not drawn bigger: font engines refuse them.
constexpr int kMaxPixelSize = 100000;
// 400 logical units are 4 mm, the size used for a LOGFONT height of 0.
constexpr int kDefaultHeight = 400;

// The min keeps lround within range for huge values; the result lies between 1 and kMaxPixelSize,
// so 0.3 becomes 1 and 2e9 becomes 100000.
int ClampPixels(double pixels) {
    return std::clamp(static_cast<int>(std::lround(std::min(pixels, 1e9))), 1, kMaxPixelSize);
}

// Any style not listed, PS_SOLID included, draws solid.
Qt::PenStyle QtPenStyle(int style) {
    switch (style) {
    case PS_DASH:
        return Qt::DashLine;
    case PS_DOT:
        return Qt::DotLine;
    case PS_DASHDOT:
        return Qt::DashDotLine;
    case PS_DASHDOTDOT:
        return Qt::DashDotDotLine;
    case PS_NULL:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

} // namespace

QFont LogicalFont(const LOGFONT& font) {
    std::string face = font.GetFaceName();
    QFont result(QString::fromStdString(face.empty() ? std::string("Arial") : face));
    result.setHintingPreference(QFont::PreferNoHinting);
    // Weight 0 means the normal weight 400; any other weight is clamped to Qt's range of 1 to
    // 1000.
    result.setWeight(QFont::Weight(font.Weight == 0 ? 400 : std::clamp(font.Weight, 1, 1000)));
    result.setItalic(font.Italic != 0);
    result.setUnderline(font.Underline != 0);
    result.setStrikeOut(font.StrikeOut != 0);

    // The font is first measured at 1000 pixels to find its cell-to-pixel ratio: a height of 500
    // with a cell of 1150 gives 500 * 1000 / 1150, about 435.
    if (font.Height > 0) {
        // A cell height: the character height is what is left of it.
        result.setPixelSize(1000);
        const QFontMetricsF metrics(result);
        const double cell = metrics.ascent() + metrics.descent();
        result.setPixelSize(ClampPixels(cell > 0.0 ? font.Height * 1000.0 / cell : font.Height));
    } else {
        // A negative height is the character height itself, so -300 gives 300; 0 gives
        // kDefaultHeight.
        result.setPixelSize(ClampPixels(font.Height == 0 ? kDefaultHeight : -double(font.Height)));
    }
    // The width is an average character width, turned into a stretch percentage: width 200 against
    // an average of 160 gives 125, clamped to 1 through 4000.
    if (font.Width != 0) {
        const double average = QFontMetricsF(result).averageCharWidth();
        if (average > 0.0)
            result.setStretch(std::clamp(
                static_cast<int>(std::lround(std::abs(double(font.Width)) / average * 100.0)), 1, 4000));
    }
    return result;
}

CSize QtTextExtent(const LOGFONT& font, std::string_view text) {
    const QFontMetricsF metrics(LogicalFont(font));
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return {static_cast<int>(std::lround(metrics.horizontalAdvance(string))),
            static_cast<int>(std::lround(metrics.ascent() + metrics.descent()))};
}

STextMetrics QtTextMetrics(const LOGFONT& font) {
    const QFontMetricsF metrics(LogicalFont(font));
    STextMetrics result;
    result.Ascent = static_cast<int>(std::lround(metrics.ascent()));
    result.Descent = static_cast<int>(std::lround(metrics.descent()));
    result.Height = result.Ascent + result.Descent;
    result.AveCharWidth = static_cast<int>(std::lround(metrics.averageCharWidth()));
    result.MaxCharWidth = static_cast<int>(std::lround(metrics.maxWidth()));
    return result;
}

// One entry per QChar, so a character outside the Basic Multilingual Plane gets two entries, one
// for each half of its surrogate pair.
std::vector<std::uint32_t> QtCharAdvances(const LOGFONT& font, const QString& text) {
    const QFontMetricsF metrics(LogicalFont(font));
    std::vector<std::uint32_t> advances;
    advances.reserve(static_cast<std::size_t>(text.size()));
    for (QChar c : text)
        advances.push_back(
            static_cast<std::uint32_t>(std::max(0L, std::lround(metrics.horizontalAdvance(c)))));
    return advances;
}

QColor ToQColor(COLORREF color) {
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

// The scale is device pixels per logical unit, since an inch holds 2540 hundredths of a
// millimetre: 96 dpi gives about 0.0378. The pen and brush are applied at once so the painter
// starts in the canvas's state.
CPainterCanvas::CPainterCanvas(QPainter& painter, double dotsPerInch, double thinnestPen)
    : CCanvas(dotsPerInch / 2540.0), m_painter(painter), m_thinnestPen(std::max(thinnestPen, 1.0)) {
    OnPen();
    OnBrush();
}

CSize CPainterCanvas::MeasureText(const LOGFONT& font, std::string_view text) const {
    return QtTextExtent(font, text);
}

STextMetrics CPainterCanvas::MeasureFont(const LOGFONT& font) const {
    return QtTextMetrics(font);
}

QPointF CPainterCanvas::Device(CPoint p) const {
    double x = 0.0;
    double y = 0.0;
    ToDevice(p.x, p.y, x, y);
    return {x, y};
}

// normalized() keeps the width and height positive when the device mapping flips an axis.
QRectF CPainterCanvas::DeviceRect(const CRect& rect) const {
    return QRectF(Device({rect.left, rect.top}), Device({rect.right, rect.bottom})).normalized();
}

void CPainterCanvas::OnPen() {
    const SPen& pen = GetPen();
    QPen qpen(ToQColor(pen.color));
    qpen.setStyle(QtPenStyle(pen.style));
    // Width 0 is one device pixel (a cosmetic pen), and no pen draws thinner
    // than a pixel as shown: a line narrower than one would fade as its width
    // grows towards it.
    qpen.setWidthF(pen.width <= 0 ? 0.0 : std::max(pen.width * GetScale(), m_thinnestPen));
    qpen.setCapStyle(Qt::RoundCap);
    qpen.setJoinStyle(Qt::RoundJoin);
    m_painter.setPen(qpen);
}

void CPainterCanvas::OnBrush() {
    const SBrush& brush = GetBrush();
    m_painter.setBrush(brush.hollow ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brush.color)));
}

// With no clip rectangle the painter's clipping is turned off altogether.
void CPainterCanvas::OnClip() {
    if (const std::optional<CRect> clip = GetClipRect())
        m_painter.setClipRect(
            QRect(clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top));
    else
        m_painter.setClipping(false);
}

void CPainterCanvas::DrawLine(CPoint from, CPoint to) {
    m_painter.drawLine(Device(from), Device(to));
}

void CPainterCanvas::DrawPolyline(std::span<const CPoint> points) {
    QPolygonF polygon;
    for (const CPoint& p : points)
        polygon << Device(p);
    m_painter.drawPolyline(polygon);
}

void CPainterCanvas::DrawPolygon(std::span<const CPoint> points) {
    QPolygonF polygon;
    for (const CPoint& p : points)
        polygon << Device(p);
    m_painter.drawPolygon(polygon);
}

void CPainterCanvas::DrawRectangle(const CRect& rect) {
    m_painter.drawRect(DeviceRect(rect));
}

void CPainterCanvas::DrawEllipse(const CRect& bounds) {
    m_painter.drawEllipse(DeviceRect(bounds));
}

// The text is measured and laid out in logical units, then the painter is moved to the device
// reference point and scaled, so the offsets and font size become device pixels.
void CPainterCanvas::DrawText(CPoint at, std::string_view text) {
    const LOGFONT& font = GetFont();
    const QFont qfont = LogicalFont(font);
    const QFontMetricsF metrics(qfont);
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const unsigned align = GetTextAlign();

    // Offsets from the reference point in logical units, y downwards.
    double dx = 0.0;
    // The full TA_CENTER mask is tested first, so a centred alignment is not read as right-aligned
    // through a TA_RIGHT bit it shares.
    if ((align & TA_CENTER) == TA_CENTER)
        dx = -metrics.horizontalAdvance(string) / 2.0;
    else if (align & TA_RIGHT)
        dx = -metrics.horizontalAdvance(string);
    // drawText puts the baseline at the given point, so top alignment moves the text down by the
    // ascent.
    double dy = metrics.ascent();
    if ((align & TA_BASELINE) == TA_BASELINE)
        dy = 0.0;
    else if (align & TA_BOTTOM)
        dy = -metrics.descent();

    // save and restore keep the transform, font and text pen from reaching later figures; the pen
    // set by OnPen comes back afterwards.
    m_painter.save();
    m_painter.translate(Device(at));
    m_painter.scale(GetScale(), GetScale());
    // Escapement is in tenths of a degree counter-clockwise, and with y downwards Qt turns
    // clockwise for positive angles, hence the sign.
    if (font.Escapement != 0) m_painter.rotate(-font.Escapement / 10.0);
    m_painter.setFont(qfont);
    m_painter.setPen(ToQColor(GetTextColor()));
    m_painter.drawText(QPointF(dx, dy), string);
    m_painter.restore();
}

} // namespace zel

/*
 * A GDI-style device context that draws through QPainter onto an image, a pixmap or a widget. Dc
 * holds a shared Impl made of the target device, a QPainter, the device bounds and a DcState with
 * the selected pen, brush, font, colours, text alignment, current point, mapping and clip. Setters
 * only change DcState and, where the painter must follow, mark it dirty. Every drawing call first
 * runs Prepare, which rebuilds clip, world transform and antialiasing when dirty and fails when
 * the painter is inactive, so drawing on an invalid Dc does nothing. SaveDC and RestoreDC push and
 * pop whole DcState copies, and memory contexts draw into a selected Bitmap's image.
 */
#include "Dc.h"

#include "FontCache.h"

#include <QPainter>
#include <QPixmap>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

namespace orv {

// Channels are copied one by one; alpha is dropped on the way to COLORREF, and ToQRgb always
// yields an opaque colour.
COLORREF FromQRgb(unsigned rgb) {
    return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}
unsigned ToQRgb(COLORREF c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

namespace {

// qGray weights the three channels; the cut at 128 makes RGB(128,128,128) white and
// RGB(127,127,127) black.
bool IsWhite(QRgb p) {
    return qGray(p) >= 128;
}

} // namespace

Font::Font() = default;
Font::Font(const QString& face, int height) : m_font(CellFont(face, height)) {}

bool Bitmap::CreateCompatibleBitmap(const Dc& dc, int width, int height) {
    // A monochrome reference gives a bitmap flagged monochrome; otherwise it gets 32 bits per
    // pixel.
    return CreateBitmap(width, height, 1, dc.IsMonochrome() ? 1 : 32);
}

bool Bitmap::CreateBitmap(int width, int height, int planes, int bitsPerPixel) {
    // The image is RGB32 either way; the monochrome flag only makes a memory Dc map colours to
    // black or white. It is set even when the size is rejected.
    m_bMono = planes * bitsPerPixel == 1;
    if (width <= 0 || height <= 0) {
        m_image = QImage();
        return false;
    }
    m_image = QImage(width, height, QImage::Format_RGB32);
    if (m_image.isNull()) {
        return false;
    }
    m_image.fill(Qt::black);
    return true;
}

struct DcState {
    Pen pen;
    Brush brush;
    Font font;
    COLORREF text = RGB(0, 0, 0);
    COLORREF bk = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    unsigned align = TA_LEFT | TA_TOP;
    QPoint cp;
    int mapMode = MM_TEXT;
    QPoint wOrg;
    QPoint vOrg;
    QSize wExt{1, 1};
    QSize vExt{1, 1};
    // Kept in device coordinates so that later mapping changes do not move it.
    std::optional<QRect> clip; // device coordinates
    bool antialias = false;
};

struct Dc::Impl {
    QPaintDevice* device = nullptr;
    QImage* image = nullptr;
    QPixmap* pixmap = nullptr;
    // Only memory contexts accept SelectObject(Bitmap*) and can be monochrome.
    bool memory = false;
    Bitmap ownBitmap;
    // Points at ownBitmap or at the caller's selected bitmap, and image points into whichever it
    // is; a selected bitmap must outlive its selection.
    Bitmap* bitmap = nullptr;
    QPainter painter;
    QRect bounds; // device coordinates
    bool printing = false;
    // Starts dirty so that the first Prepare sets up clip, transform and hints.
    bool dirty = true;
    DcState st;
    std::vector<DcState> saved;

    ~Impl() {
        if (painter.isActive()) {
            painter.end();
        }
    }

    // A QPainter paints on one device at a time, so any earlier device is ended first. Empty
    // bounds leave the painter inactive, which makes IsValid false and every drawing call return
    // early.
    void Begin(QPaintDevice* dev, QRect deviceBounds) {
        if (painter.isActive()) {
            painter.end();
        }
        device = dev;
        bounds = deviceBounds;
        if (dev != nullptr && !deviceBounds.isEmpty()) {
            painter.begin(dev);
        }
        dirty = true;
    }

    [[nodiscard]] bool Mono() const {
        return memory && bitmap != nullptr && bitmap->IsMonochrome();
    }

    // On a monochrome bitmap each colour collapses by IsWhite, so RGB(200,200,200) paints white
    // and RGB(60,60,60) black.
    [[nodiscard]] QColor Colour(COLORREF c) const {
        if (Mono()) {
            return IsWhite(ToQRgb(c)) ? Qt::white : Qt::black;
        }
        return QColor::fromRgb(ToQRgb(c));
    }

    // Outside MM_ANISOTROPIC the scale is 1; inside, a viewport extent of 200 over a window extent
    // of 100 gives 2.0. The extent setters reject zero, so this never divides by zero.
    [[nodiscard]] double ScaleX() const {
        return st.mapMode == MM_ANISOTROPIC ? double(st.vExt.width()) / st.wExt.width() : 1.0;
    }
    [[nodiscard]] double ScaleY() const {
        return st.mapMode == MM_ANISOTROPIC ? double(st.vExt.height()) / st.wExt.height() : 1.0;
    }

    // QTransform applies the last call to a point first: subtract wOrg, scale, then add vOrg. With
    // wOrg (10,0), vOrg (100,0) and scale 2, logical x 15 lands at (15-10)*2+100 = 110, as LPtoDP
    // gives.
    [[nodiscard]] QTransform Xform() const {
        QTransform t;
        t.translate(st.vOrg.x(), st.vOrg.y());
        t.scale(ScaleX(), ScaleY());
        t.translate(-st.wOrg.x(), -st.wOrg.y());
        return t;
    }

    // Ready for drawing in logical coordinates; false when there is no device.
    bool Prepare() {
        if (!painter.isActive()) {
            return false;
        }
        if (dirty) {
            painter.resetTransform();
            // The transform is reset before clipping because setClipRect maps its rectangle
            // through the current transform, and the clip is held in device coordinates; the clip
            // is always cut to the device bounds.
            painter.setClipRect(st.clip ? st.clip->intersected(bounds) : bounds);
            painter.setWorldTransform(Xform());
            painter.setRenderHint(QPainter::Antialiasing, st.antialias);
            dirty = false;
        }
        return true;
    }

    [[nodiscard]] QPen QtPen() const {
        const Pen& p = st.pen;
        if (p.Style() == PS_NULL) {
            return Qt::NoPen;
        }
        // Widths 0 and 1 both become a one-device-pixel cosmetic pen that ignores the mapping
        // scale; wider pens scale with it and get round ends and joins.
        if (p.Width() <= 1) {
            QPen pen(Colour(p.Colour()), 0);
            pen.setCapStyle(Qt::FlatCap); // leaves the end point out
            return pen;
        }
        return {Colour(p.Colour()), double(p.Width()), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin};
    }

    [[nodiscard]] QBrush QtBrush() const {
        // Only the brush colour is used; a null brush gives no fill, so figures show just their
        // outline.
        return st.brush.IsNull() ? QBrush(Qt::NoBrush) : QBrush(Colour(st.brush.Colour()));
    }

    // Device pixels of r (device coordinates), or a null image when unreadable.
    [[nodiscard]] QImage Read(const QRect& r) const {
        // Pixmaps are read through a converted copy; a widget Dc has neither, so it cannot be a
        // BitBlt source. RGB32 lets BitBlt treat every pixel as a QRgb.
        if (image != nullptr) {
            return image->copy(r).convertToFormat(QImage::Format_RGB32);
        }
        if (pixmap != nullptr) {
            return pixmap->toImage().copy(r).convertToFormat(QImage::Format_RGB32);
        }
        return {};
    }
};

Dc::Dc(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Dc::Dc(QImage* image) : m_impl(std::make_shared<Impl>()) {
    m_impl->image = image;
    m_impl->Begin(image, image != nullptr ? image->rect() : QRect());
}

Dc::Dc(QPixmap* pixmap) : m_impl(std::make_shared<Impl>()) {
    m_impl->pixmap = pixmap;
    m_impl->Begin(pixmap, pixmap != nullptr ? pixmap->rect() : QRect());
}

Dc::Dc(QWidget* widget, const QRegion& paintRegion) : m_impl(std::make_shared<Impl>()) {
    // Drawing is limited to the part of the paint region inside the widget, and the selected font
    // starts as the widget's own.
    m_impl->Begin(widget, paintRegion.boundingRect().intersected(widget->rect()));
    m_impl->st.font = Font(widget->font());
}

std::shared_ptr<Dc::Impl> Dc::MemoryImpl() {
    auto impl = std::make_shared<Impl>();
    impl->memory = true;
    // A private 1x1 monochrome bitmap keeps a new memory Dc valid before any bitmap is selected.
    impl->ownBitmap.CreateBitmap(1, 1, 1, 1);
    impl->bitmap = &impl->ownBitmap;
    impl->image = &impl->ownBitmap.Image();
    impl->Begin(impl->image, impl->image->rect());
    return impl;
}

std::unique_ptr<Dc> Dc::CreateCompatibleDC(const Dc* /*reference*/) {
    // The reference is ignored, so every memory Dc starts out the same way.
    return std::unique_ptr<Dc>(new Dc(MemoryImpl()));
}

Dc::~Dc() = default;

bool Dc::IsValid() const {
    return m_impl->painter.isActive();
}

Pen Dc::SelectObject(const Pen& pen) {
    // Each Select returns the previous object for the caller to put back; drawing calls read the
    // state afresh, so the change takes effect on the next call.
    return std::exchange(m_impl->st.pen, pen);
}
Brush Dc::SelectObject(const Brush& brush) {
    return std::exchange(m_impl->st.brush, brush);
}
Font Dc::SelectObject(const Font& font) {
    return std::exchange(m_impl->st.font, font);
}

Bitmap* Dc::SelectObject(Bitmap* bitmap) {
    Impl& d = *m_impl;
    // Non-memory contexts ignore bitmaps and return null. Passing null selects the private bitmap
    // again; Begin restarts the painter on the new image and marks it dirty, while mapping and
    // clip carry over.
    if (!d.memory) {
        return nullptr;
    }
    Bitmap* old = d.bitmap;
    d.bitmap = bitmap != nullptr ? bitmap : &d.ownBitmap;
    d.image = &d.bitmap->Image();
    d.Begin(d.image, d.image->rect());
    return old;
}

const Pen& Dc::GetCurrentPen() const {
    return m_impl->st.pen;
}
const Brush& Dc::GetCurrentBrush() const {
    return m_impl->st.brush;
}
const Font& Dc::GetCurrentFont() const {
    return m_impl->st.font;
}

COLORREF Dc::SetTextColor(COLORREF colour) {
    return std::exchange(m_impl->st.text, colour);
}
COLORREF Dc::GetTextColor() const {
    return m_impl->st.text;
}
COLORREF Dc::SetBkColor(COLORREF colour) {
    return std::exchange(m_impl->st.bk, colour);
}
COLORREF Dc::GetBkColor() const {
    return m_impl->st.bk;
}
int Dc::SetBkMode(int mode) {
    return std::exchange(m_impl->st.bkMode, mode);
}
int Dc::GetBkMode() const {
    return m_impl->st.bkMode;
}
unsigned Dc::SetTextAlign(unsigned align) {
    return std::exchange(m_impl->st.align, align);
}
unsigned Dc::GetTextAlign() const {
    return m_impl->st.align;
}

QPoint Dc::MoveTo(int x, int y) {
    return std::exchange(m_impl->st.cp, QPoint(x, y));
}

void Dc::LineTo(int x, int y) {
    Impl& d = *m_impl;
    // The current point moves to (x, y) even when nothing is drawn, so the next LineTo starts from
    // here.
    const QPoint from = std::exchange(d.st.cp, QPoint(x, y));
    if (!d.Prepare() || d.st.pen.Style() == PS_NULL) {
        return;
    }
    d.painter.setPen(d.QtPen());
    d.painter.drawLine(from, QPoint(x, y));
}

void Dc::FillRect(const Rect& r, const Brush& brush) {
    if (brush.IsNull() || !m_impl->Prepare()) {
        return;
    }
    // Normalizing lets rectangles with swapped corners fill; the selected brush is left as it was.
    m_impl->painter.fillRect(r.ToQRect().normalized(), m_impl->Colour(brush.Colour()));
}

void Dc::FillSolidRect(const Rect& r, COLORREF colour) {
    // Leaves the background colour set to the fill colour, which an OPAQUE TextOut afterwards will
    // use.
    m_impl->st.bk = colour;
    FillRect(r, Brush(colour));
}

void Dc::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
    FillSolidRect({x, y, x + cx, y + cy}, colour);
}

void Dc::Draw3dRect(const Rect& r, COLORREF topLeft, COLORREF bottomRight) {
    const int x = r.left;
    const int y = r.top;
    const int cx = r.Width();
    const int cy = r.Height();
    // For r = (0,0,10,5): the top row covers x 0..8 and the left column y 0..3, while the right
    // column covers all 5 rows and the bottom row all 10 columns, so the bottom-right colour owns
    // both far corners.
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

namespace {
// Qt's outline of a w x h box covers w + 1 pixels; the classic figure covers w.
QRectF FigureBox(int left, int top, int right, int bottom) {
    // With left 0 and right 10 the box is 9 wide, and swapped corners give the same box.
    return {double(std::min(left, right)), double(std::min(top, bottom)),
            double(std::abs(right - left) - 1), double(std::abs(bottom - top) - 1)};
}
} // namespace

void Dc::Ellipse(int left, int top, int right, int bottom) {
    Impl& d = *m_impl;
    if (!d.Prepare()) {
        return;
    }
    d.painter.setPen(d.QtPen());
    d.painter.setBrush(d.QtBrush());
    d.painter.drawEllipse(FigureBox(left, top, right, bottom));
}

void Dc::Pie(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
    Impl& d = *m_impl;
    if (!d.Prepare()) {
        return;
    }
    const QRectF box = FigureBox(left, top, right, bottom);
    const double cx = (left + right) / 2.0;
    const double cy = (top + bottom) / 2.0;
    // Radii are at least 0.5 so that a zero-width or zero-height box cannot divide by zero in
    // angle.
    const double a = std::max(0.5, std::abs(right - left) / 2.0);
    const double b = std::max(0.5, std::abs(bottom - top) / 2.0);
    // Qt measures ellipse angles parametrically; a radial's point is found by
    // scaling the ellipse to a circle first.
    auto angle = [&](int x, int y) {
        // Screen y grows downward while Qt counts angles counterclockwise, hence the minus. For
        // box (0,0,100,50) and point (100,0): a = 50, b = 25, atan2(25/25, 50/50) = 45 degrees,
        // not the 26.6 a circle would give.
        return std::atan2(-(y - cy) / b, (x - cx) / a) * 180.0 / std::numbers::pi;
    };
    const double start = angle(x1, y1);
    double span = angle(x2, y2) - start;
    // Keeps the span counterclockwise in (0, 360]: a start of 90 and an end of 0 give -90, then
    // 270.
    while (span <= 0.0) {
        span += 360.0; // the same radial twice draws the whole ellipse
    }
    d.painter.setPen(d.QtPen());
    d.painter.setBrush(d.QtBrush());
    // Qt takes angles in sixteenths of a degree, so 45 degrees becomes 720.
    d.painter.drawPie(box, static_cast<int>(std::lround(start * 16)),
                      static_cast<int>(std::lround(span * 16)));
}

QSize Dc::GetTextExtent(const QString& text) const {
    // The size comes from the font alone, without the mapping scale; the height is ascent plus
    // descent, with no leading.
    const QFontMetrics m(m_impl->st.font.QtFont());
    return {m.horizontalAdvance(text), m.ascent() + m.descent()};
}

void Dc::TextOut(int x, int y, const QString& text) {
    Impl& d = *m_impl;
    if (!d.Prepare()) {
        return;
    }
    const QFont& font = d.st.font.QtFont();
    const QFontMetrics m(font);
    const int width = m.horizontalAdvance(text);
    const unsigned align = d.st.align;
    int left = x;
    // The horizontal bits are masked with TA_CENTER, so centred is tested first and right only
    // when the masked value equals TA_RIGHT; width 40 centred at x 100 starts at 80. The vertical
    // bits work the same way with TA_BASELINE.
    if ((align & TA_CENTER) == TA_CENTER) {
        left = x - width / 2;
    } else if ((align & TA_CENTER) == TA_RIGHT) {
        left = x - width;
    }
    int top = y;
    if ((align & TA_BASELINE) == TA_BASELINE) {
        top = y - m.ascent();
    } else if ((align & TA_BASELINE) == TA_BOTTOM) {
        top = y - m.ascent() - m.descent();
    }
    // The background box is the text's width and ascent plus descent tall, filled before the
    // glyphs.
    if (d.st.bkMode == OPAQUE) {
        d.painter.fillRect(QRect(left, top, width, m.ascent() + m.descent()), d.Colour(d.st.bk));
    }
    d.painter.setFont(font);
    d.painter.setPen(d.Colour(d.st.text));
    // drawText places the baseline, which sits ascent below the computed top.
    d.painter.drawText(QPoint(left, top + m.ascent()), text);
}

bool Dc::SetAntialias(bool on) {
    // Marked dirty so that the next Prepare applies the new render hint.
    m_impl->dirty = true;
    return std::exchange(m_impl->st.antialias, on);
}

int Dc::SaveDC() {
    // The whole DcState is copied, and the returned level counts from 1.
    m_impl->saved.push_back(m_impl->st);
    return static_cast<int>(m_impl->saved.size());
}

bool Dc::RestoreDC(int savedDC) {
    Impl& d = *m_impl;
    const int levels = static_cast<int>(d.saved.size());
    if (savedDC < 0) {
        // A negative level counts back from the newest: with 3 saved, -1 means 3 and -3 means 1.
        // Restoring level n also drops every later level, leaving n-1 saved; 0 or an out-of-range
        // level returns false and changes nothing.
        savedDC = levels + 1 + savedDC;
    }
    if (savedDC < 1 || savedDC > levels) {
        return false;
    }
    d.st = d.saved[static_cast<std::size_t>(savedDC - 1)];
    d.saved.resize(static_cast<std::size_t>(savedDC - 1));
    d.dirty = true;
    return true;
}

Rect Dc::GetClipBox() const {
    const Impl& d = *m_impl;
    const QRect box = d.st.clip ? d.st.clip->intersected(d.bounds) : d.bounds;
    // Turned back into logical units, so under a 2x scale a 200-pixel clip reports 100 units.
    return DPtoLP(Rect::FromQRect(box));
}

void Dc::IntersectClipRect(const Rect& r) {
    Impl& d = *m_impl;
    // Converted to device coordinates now. Each call can only shrink the clip; among the calls
    // here, only RestoreDC widens it again.
    const QRect dev = LPtoDP(r).ToQRect().normalized();
    d.st.clip = d.st.clip ? d.st.clip->intersected(dev) : dev;
    d.dirty = true;
}

int Dc::SetMapMode(int mode) {
    Impl& d = *m_impl;
    d.dirty = true;
    if (mode == MM_TEXT) {
        // MM_TEXT resets both extents to 1x1; any mode but MM_ANISOTROPIC is stored as MM_TEXT.
        d.st.wExt = d.st.vExt = QSize(1, 1);
    }
    return std::exchange(d.st.mapMode, mode == MM_ANISOTROPIC ? MM_ANISOTROPIC : MM_TEXT);
}
int Dc::GetMapMode() const {
    return m_impl->st.mapMode;
}

QPoint Dc::SetWindowOrg(int x, int y) {
    m_impl->dirty = true;
    return std::exchange(m_impl->st.wOrg, QPoint(x, y));
}
QPoint Dc::GetWindowOrg() const {
    return m_impl->st.wOrg;
}
QPoint Dc::SetViewportOrg(int x, int y) {
    m_impl->dirty = true;
    return std::exchange(m_impl->st.vOrg, QPoint(x, y));
}
QPoint Dc::GetViewportOrg() const {
    return m_impl->st.vOrg;
}

QSize Dc::SetWindowExt(int cx, int cy) {
    Impl& d = *m_impl;
    // Outside MM_ANISOTROPIC, or with a zero extent, nothing changes and the current extent comes
    // back. This keeps ScaleX and ScaleY from dividing by zero, while negative extents are kept
    // and flip the axis.
    if (d.st.mapMode != MM_ANISOTROPIC || cx == 0 || cy == 0) {
        return d.st.wExt;
    }
    d.dirty = true;
    return std::exchange(d.st.wExt, QSize(cx, cy));
}
QSize Dc::SetViewportExt(int cx, int cy) {
    Impl& d = *m_impl;
    if (d.st.mapMode != MM_ANISOTROPIC || cx == 0 || cy == 0) {
        return d.st.vExt;
    }
    d.dirty = true;
    return std::exchange(d.st.vExt, QSize(cx, cy));
}
QSize Dc::GetWindowExt() const {
    return m_impl->st.wExt;
}
QSize Dc::GetViewportExt() const {
    return m_impl->st.vExt;
}

QPoint Dc::LPtoDP(QPoint p) const {
    const Impl& d = *m_impl;
    // Each axis rounds on its own, so round trips can drift under a fractional scale: with scale
    // 3, device 1 maps to logical 0, which maps back to device 0.
    return {static_cast<int>(std::lround((p.x() - d.st.wOrg.x()) * d.ScaleX())) + d.st.vOrg.x(),
            static_cast<int>(std::lround((p.y() - d.st.wOrg.y()) * d.ScaleY())) + d.st.vOrg.y()};
}

QPoint Dc::DPtoLP(QPoint p) const {
    const Impl& d = *m_impl;
    return {static_cast<int>(std::lround((p.x() - d.st.vOrg.x()) / d.ScaleX())) + d.st.wOrg.x(),
            static_cast<int>(std::lround((p.y() - d.st.vOrg.y()) / d.ScaleY())) + d.st.wOrg.y()};
}

Rect Dc::LPtoDP(const Rect& r) const {
    const QPoint a = LPtoDP(QPoint(r.left, r.top));
    const QPoint b = LPtoDP(QPoint(r.right, r.bottom));
    return {a.x(), a.y(), b.x(), b.y()};
}

Rect Dc::DPtoLP(const Rect& r) const {
    const QPoint a = DPtoLP(QPoint(r.left, r.top));
    const QPoint b = DPtoLP(QPoint(r.right, r.bottom));
    return {a.x(), a.y(), b.x(), b.y()};
}

bool Dc::IsPrinting() const {
    return m_impl->printing;
}
void Dc::SetPrinting(bool printing) {
    m_impl->printing = printing;
}
bool Dc::IsMonochrome() const {
    return m_impl->Mono();
}

bool Dc::BitBlt(int x, int y, int w, int h, const Dc* src, int xSrc, int ySrc, unsigned rop) {
    Impl& d = *m_impl;
    // Fails with nothing drawn when there is no source, the size is not positive or the target
    // cannot paint.
    if (src == nullptr || w <= 0 || h <= 0 || !d.Prepare()) {
        return false;
    }
    // SRCCOPY replaces the target pixels, the three listed codes become Qt raster operations, and
    // any other code fails.
    QPainter::CompositionMode mode = QPainter::CompositionMode_Source;
    switch (rop) {
    case SRCCOPY:
        break;
    case SRCINVERT:
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    case SRCAND:
        mode = QPainter::RasterOp_SourceAndDestination;
        break;
    case SRCPAINT:
        mode = QPainter::RasterOp_SourceOrDestination;
        break;
    default:
        return false;
    }
    const Impl& s = *src->m_impl;
    // The source rectangle goes through the source's own mapping and the target through this
    // one's, so drawImage stretches when the two mappings scale differently.
    const QRect from = src->LPtoDP(Rect{xSrc, ySrc, xSrc + w, ySrc + h}).ToQRect().normalized();
    QImage pixels = s.Read(from);
    if (pixels.isNull()) {
        return false;
    }
    const bool srcMono = s.Mono();
    const bool dstMono = d.Mono();
    // Only a monochrome-to-colour or colour-to-monochrome copy converts. Into monochrome, pixels
    // equal to the source background colour (alpha masked off) become white and all others black;
    // out of monochrome, white pixels take this Dc's background colour and black ones its text
    // colour.
    if (srcMono != dstMono) {
        const QRgb srcBk = ToQRgb(s.st.bk) & 0xffffffu;
        const QRgb one = d.Colour(d.st.bk).rgb();
        const QRgb zero = d.Colour(d.st.text).rgb();
        for (int row = 0; row < pixels.height(); ++row) {
            auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(row));
            for (int col = 0; col < pixels.width(); ++col) {
                if (dstMono) {
                    line[col] =
                        (line[col] & 0xffffffu) == srcBk ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
                } else {
                    line[col] = IsWhite(line[col]) ? one : zero;
                }
            }
        }
    }
    const QRect to = LPtoDP(Rect{x, y, x + w, y + h}).ToQRect().normalized();
    // The target rectangle is already in device coordinates, so the world transform is cleared
    // while the device-coordinate clip stays. The mode is set back afterwards, and dirty makes the
    // next Prepare restore the transform.
    d.painter.resetTransform();
    d.painter.setCompositionMode(mode);
    d.painter.drawImage(to, pixels);
    d.painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    d.dirty = true;
    return true;
}

} // namespace orv

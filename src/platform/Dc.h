#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

class QPixmap;
class QWidget;

namespace orv {

// Colours are 0x00BBGGRR words, as the drawing code of the controls writes them.
using COLORREF = std::uint32_t;
constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>(r & 0xff) | (static_cast<COLORREF>(g & 0xff) << 8) |
           (static_cast<COLORREF>(b & 0xff) << 16);
}
constexpr int GetRValue(COLORREF c) {
    return static_cast<int>(c & 0xff);
}
constexpr int GetGValue(COLORREF c) {
    return static_cast<int>((c >> 8) & 0xff);
}
constexpr int GetBValue(COLORREF c) {
    return static_cast<int>((c >> 16) & 0xff);
}
COLORREF FromQRgb(unsigned rgb);
unsigned ToQRgb(COLORREF c);

enum : int { PS_SOLID = 0, PS_NULL = 5 };
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : unsigned {
    TA_LEFT = 0,
    TA_TOP = 0,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_BOTTOM = 8,
    TA_BASELINE = 24,
};
enum : int { MM_TEXT = 1, MM_ANISOTROPIC = 8 };
enum : unsigned {
    SRCCOPY = 0x00CC0020,
    SRCPAINT = 0x00EE0086,
    SRCAND = 0x008800C6,
    SRCINVERT = 0x00660046,
};

// A rectangle with exclusive right and bottom edges.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    [[nodiscard]] int Width() const { return right - left; }
    [[nodiscard]] int Height() const { return bottom - top; }
    [[nodiscard]] bool IsEmpty() const { return right <= left || bottom <= top; }
    [[nodiscard]] QRect ToQRect() const { return {left, top, right - left, bottom - top}; }
    static Rect FromQRect(const QRect& r) {
        return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
    }
    void DeflateRect(int d) {
        left += d;
        top += d;
        right -= d;
        bottom -= d;
    }
    void OffsetRect(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    bool operator==(const Rect&) const = default;
};

class Pen {
public:
    Pen() = default; // black, solid, 1 pixel
    Pen(int style, int width, COLORREF colour) : m_nStyle(style), m_nWidth(width), m_cr(colour) {}
    [[nodiscard]] int Style() const { return m_nStyle; }
    [[nodiscard]] int Width() const { return m_nWidth; }
    [[nodiscard]] COLORREF Colour() const { return m_cr; }
    bool operator==(const Pen&) const = default;

private:
    int m_nStyle = PS_SOLID;
    int m_nWidth = 1;
    COLORREF m_cr = RGB(0, 0, 0);
};

class Brush {
public:
    Brush() = default; // white, solid
    explicit Brush(COLORREF colour) : m_cr(colour) {}
    static Brush Null() {
        Brush b;
        b.m_bNull = true;
        return b;
    }
    [[nodiscard]] bool IsNull() const { return m_bNull; }
    [[nodiscard]] COLORREF Colour() const { return m_cr; }
    bool operator==(const Brush&) const = default;

private:
    COLORREF m_cr = RGB(255, 255, 255);
    bool m_bNull = false;
};

// A font requested by face name and height. A positive height is the cell
// height (ascent + descent) in pixels, a negative one the character height,
// 0 a default size; the face is substituted by fontconfig where missing.
class Font {
public:
    Font();
    Font(const QString& face, int height);
    explicit Font(const QFont& font) : m_font(font) {}
    [[nodiscard]] const QFont& QtFont() const { return m_font; }
    bool operator==(const Font& other) const { return m_font == other.m_font; }

private:
    QFont m_font;
};

class Dc;

// A device-dependent bitmap: colour (32-bit) or monochrome (black and white
// pixels only).
class Bitmap {
public:
    Bitmap() = default;
    // As the device of dc: monochrome when dc is a memory context holding a
    // monochrome bitmap. False when the size is empty.
    bool CreateCompatibleBitmap(const Dc& dc, int width, int height);
    // planes * bitsPerPixel == 1 gives a monochrome bitmap, anything else colour.
    bool CreateBitmap(int width, int height, int planes, int bitsPerPixel);
    [[nodiscard]] bool IsMonochrome() const { return m_bMono; }
    [[nodiscard]] const QImage& Image() const { return m_image; }
    QImage& Image() { return m_image; }

private:
    QImage m_image;
    bool m_bMono = false;
};

// A device context over QPainter with the drawing rules of the classic desktop
// API: lines leave out their end point, Ellipse and Pie leave out the right and
// bottom edge of their box, text is placed by its alignment's reference point,
// and block transfers convert between colour and monochrome with the
// background and text colours. All coordinates are logical.
class Dc {
public:
    explicit Dc(QImage* image);
    explicit Dc(QPixmap* pixmap);
    // In a paint event; the clip box is the region's bounding rectangle. The
    // widget's font is current, as a control's paint context carries it.
    Dc(QWidget* widget, const QRegion& paintRegion);
    // A memory context holding a 1x1 monochrome bitmap until one is selected.
    static std::unique_ptr<Dc> CreateCompatibleDC(const Dc* reference);
    virtual ~Dc();
    Dc(const Dc&) = delete;
    Dc& operator=(const Dc&) = delete;

    // False when the device could not be opened (an empty bitmap); every
    // drawing operation is then a no-op.
    [[nodiscard]] bool IsValid() const;

    Pen SelectObject(const Pen& pen);
    Brush SelectObject(const Brush& brush);
    Font SelectObject(const Font& font);
    // Memory contexts only; returns the bitmap that was selected (nullptr for
    // other contexts).
    Bitmap* SelectObject(Bitmap* bitmap);
    [[nodiscard]] const Pen& GetCurrentPen() const;
    [[nodiscard]] const Brush& GetCurrentBrush() const;
    [[nodiscard]] const Font& GetCurrentFont() const;

    COLORREF SetTextColor(COLORREF colour);
    [[nodiscard]] COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF colour);
    [[nodiscard]] COLORREF GetBkColor() const;
    int SetBkMode(int mode);
    [[nodiscard]] int GetBkMode() const;
    unsigned SetTextAlign(unsigned align);
    [[nodiscard]] unsigned GetTextAlign() const;

    QPoint MoveTo(int x, int y);
    void LineTo(int x, int y);
    void FillRect(const Rect& r, const Brush& brush);
    // Leaves the background colour set to colour, as the drawing code expects:
    // text drawn opaque afterwards blends with the filled area.
    void FillSolidRect(const Rect& r, COLORREF colour);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
    void Draw3dRect(const Rect& r, COLORREF topLeft, COLORREF bottomRight);
    void Ellipse(int left, int top, int right, int bottom);
    // Counter-clockwise from the radial through (x1, y1) to the one through (x2, y2).
    void Pie(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
    void TextOut(int x, int y, const QString& text);
    [[nodiscard]] QSize GetTextExtent(const QString& text) const;

    // Smooth edges for curves and slanted lines drawn afterwards; off by
    // default, as the classic device draws. Saved and restored with the state.
    bool SetAntialias(bool on);

    int SaveDC();                // returns the new save level, 0 on failure
    bool RestoreDC(int savedDC); // a level from SaveDC, or -1 for the latest

    [[nodiscard]] Rect GetClipBox() const;
    void IntersectClipRect(const Rect& r);

    int SetMapMode(int mode);
    [[nodiscard]] int GetMapMode() const;
    QPoint SetWindowOrg(int x, int y);
    [[nodiscard]] QPoint GetWindowOrg() const;
    QPoint SetViewportOrg(int x, int y);
    [[nodiscard]] QPoint GetViewportOrg() const;
    // Extents count in MM_ANISOTROPIC only.
    QSize SetWindowExt(int cx, int cy);
    QSize SetViewportExt(int cx, int cy);
    [[nodiscard]] QSize GetWindowExt() const;
    [[nodiscard]] QSize GetViewportExt() const;
    [[nodiscard]] QPoint LPtoDP(QPoint p) const;
    [[nodiscard]] QPoint DPtoLP(QPoint p) const;
    [[nodiscard]] Rect LPtoDP(const Rect& r) const;
    [[nodiscard]] Rect DPtoLP(const Rect& r) const;

    [[nodiscard]] bool IsPrinting() const;
    void SetPrinting(bool printing);
    // The device holds black and white only (a memory context with a monochrome bitmap).
    [[nodiscard]] bool IsMonochrome() const;

    // Copies w x h from src at (xSrc, ySrc) to (x, y) with SRCCOPY, SRCINVERT,
    // SRCAND or SRCPAINT. Colour to monochrome: a source pixel equal to the
    // source's background colour becomes 1 (white), any other 0. Monochrome to
    // colour: 1 becomes this context's background colour, 0 its text colour.
    // False when src cannot be read (a widget) or an operand is invalid.
    bool BitBlt(int x, int y, int w, int h, const Dc* src, int xSrc, int ySrc, unsigned rop);

protected:
    struct Impl;
    explicit Dc(std::shared_ptr<Impl> impl);
    // The device and drawing state of another context, for a context that
    // draws straight onto it.
    static std::shared_ptr<Impl> ShareImpl(const Dc& other) { return other.m_impl; }
    // A fresh memory context's device and state.
    static std::shared_ptr<Impl> MemoryImpl();

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace orv

#include "FontCache.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace orv {

namespace {

constexpr int kMaxFontHeight = 1000;
constexpr int kDefaultFontHeight = 16;

int CellHeight(const QFont& font) {
    const QFontMetrics m(font);
    return m.ascent() + m.descent();
}

// The faces the displays ask for are not on a Linux desktop; the metric-
// compatible free sans keeps their texts about as wide as they were meant.
void InstallFontSubstitutes() {
    for (const char* face :
         {"QuarterMain", "MS Sans Serif", "Small Fonts", "Comic Sans MS", "Arial"}) {
        QFont::insertSubstitution(QString::fromLatin1(face), QStringLiteral("Liberation Sans"));
    }
}

// The pixel size whose cell (ascent + descent) comes nearest to the height
// without exceeding it; faces differ, so it is searched, not computed.
QFont MakeFont(const QString& face, int height) {
    static const bool substituted = (InstallFontSubstitutes(), true);
    (void)substituted;
    QFont font(face);
    if (height < 0) {
        font.setPixelSize(std::min(-height, kMaxFontHeight));
        return font;
    }
    const int cell = std::clamp(height == 0 ? kDefaultFontHeight : height, 1, kMaxFontHeight);
    font.setPixelSize(cell);
    int size = std::max(
        1, static_cast<int>(std::lround(cell * double(cell) / std::max(1, CellHeight(font)))));
    font.setPixelSize(size);
    while (size > 1 && CellHeight(font) > cell) {
        font.setPixelSize(--size);
    }
    for (;;) {
        font.setPixelSize(size + 1);
        if (CellHeight(font) > cell) {
            break;
        }
        ++size;
    }
    font.setPixelSize(size);
    return font;
}

} // namespace

// Fonts are made anew in every paint; the metric search is done once per request.
QFont CellFont(const QString& face, int height) {
    static std::mutex lock;
    static std::map<std::pair<QString, int>, QFont> cache;
    std::lock_guard guard(lock);
    auto key = std::make_pair(face, height);
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache.emplace(key, MakeFont(face, height)).first;
    }
    return it->second;
}

} // namespace orv

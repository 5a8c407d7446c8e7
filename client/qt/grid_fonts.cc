/*
 * Builds an alarm grid's fonts from the state styles: one base font from state 1's style, a copy
 * per state with that state's bold and italic, and a row height from the base size, then sets the
 * base font and row height on a grid.
 */
#include "client/qt/grid_fonts.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <cmath>

#include "client/core/settings_text.h"
#include "client/qt/ansi_text.h"

namespace alarmqt {

GridFonts MakeGridFonts(const alarmcore::StateStyles& styles, int logicalDpiY) {
    GridFonts out;
    const alarmcore::StateStyle& base = styles.Style(1);
    out.base = QFont(FromAnsi(base.fontName));
    // 80 % of the style's size: a 10-point style gives 8 points; a size that reads as zero or less
    // also gives 8.
    const double points = alarmcore::SettingsNumber(base.fontSize) * 0.8;
    out.base.setPointSizeF(points > 0 ? points : 8);
    for (int k = 0; k < alarmcore::kStateCount; ++k) {
        QFont f = out.base;
        f.setBold(styles.Style(k).fontBold);
        f.setItalic(styles.Style(k).fontItalic);
        out.states[static_cast<size_t>(k)] = f;
    }
    // Points to pixels at the screen's DPI plus 4: 8 pt at 96 dpi is 10.67, rounded to 11, giving
    // 15.
    const int rowHeight = static_cast<int>(std::lround(out.base.pointSizeF() * logicalDpiY / 72.0)) + 4;
    // Never lower than the font's own line height plus 2, so the text is never clipped.
    out.rowHeight = std::max(rowHeight, QFontMetrics(out.base).height() + 2);
    return out;
}

void ApplyGridFonts(QTableView& grid, const GridFonts& fonts) {
    grid.setFont(fonts.base);
    grid.verticalHeader()->setDefaultSectionSize(fonts.rowHeight);
}

}  // namespace alarmqt

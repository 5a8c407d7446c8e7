/*
 * Answers a grid model's data and header queries for the core AlarmList. A cell's value is looked
 * up by list row and column and chosen by role. Colours come from the row, flashing from
 * StateStyles and the font from StateFonts indexed by the row's display state.
 */
#include "client/qt/alarm_cell_data.h"

#include <algorithm>

#include "client/qt/ansi_text.h"
#include "client/qt/state_images.h"

namespace alarmqt {

using alarmcore::ListRow;

QVariant AlarmCellData(const alarmcore::AlarmList& list, const alarmcore::StateStyles& styles,
                       const StateFonts& fonts, bool flashing, int32_t listRow, int column, int role) {
    // A column must exist both in the row's cells and in the list's columns, or the cell is empty.
    const ListRow* r = list.Row(listRow);
    if (r == nullptr || column < 0 || static_cast<size_t>(column) >= r->cells.size() ||
        static_cast<size_t>(column) >= list.Columns().size())
        return {};
    const alarmcore::ListColumn& col = list.Columns()[static_cast<size_t>(column)];
    const bool iconColumn = col.keyNumber == alarmcore::Field_StateIcon;
    switch (role) {
    case Qt::DisplayRole:
        // The state icon column shows its picture; its text (the state number) is what
        // copying and sorting use.
        if (iconColumn && r->icon >= 0 && r->icon < kStateImageCount) return {};
        // An icon number outside 0..kStateImageCount-1 has no picture, so the icon cell shows its
        // text instead.
        return FromAnsi(r->cells[static_cast<size_t>(column)].text);
    case Qt::DecorationRole:
        return iconColumn ? QVariant(StateImage(r->icon)) : QVariant();
    // The first column keeps the grid's own colours; the row's state colours begin after it.
    case Qt::ForegroundRole:
        if (column == 0) return {};
        return ToQColor(r->fore);
    case Qt::BackgroundRole: {
        if (column == 0) return {};
        const alarmcore::StateStyle& style = styles.Style(r->displayState);
        // The flash back colour is used only while the control flashes, the state has flashing on
        // with a positive period and its phase is on; otherwise the normal back colour is used.
        bool flash = flashing && style.flashOn && style.flashPeriodMs > 0 && styles.FlashPhase(r->displayState);
        return ToQColor(flash ? r->flashBack : r->back);
    }
    case Qt::FontRole:
        // A display state out of range takes the nearest font: -1 uses font 0.
        return fonts[static_cast<size_t>(std::clamp(r->displayState, 0, alarmcore::kStateCount - 1))];
    case Qt::TextAlignmentRole:
        return col.centred || iconColumn ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant AlarmHeaderData(const alarmcore::AlarmList& list, int section, Qt::Orientation orientation, int role) {
    if (orientation != Qt::Horizontal || section < 0 || static_cast<size_t>(section) >= list.Columns().size()) return {};
    const alarmcore::ListColumn& col = list.Columns()[static_cast<size_t>(section)];
    if (role == Qt::DisplayRole) return FromAnsi(col.caption);
    if (role == Qt::TextAlignmentRole)
        return col.centred ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

}  // namespace alarmqt

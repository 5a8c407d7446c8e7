#include "client/qt/alarm_table_model.h"

#include <algorithm>

#include "client/qt/ansi_text.h"
#include "client/qt/state_images.h"

namespace alarmqt {

using alarmcore::ListRow;

AlarmTableModel::AlarmTableModel(const alarmcore::AlarmList& list, const alarmcore::StateStyles& styles,
                                 QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_styles(styles) {}

int AlarmTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rowCount;
}

int AlarmTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columnCount;
}

void AlarmTableModel::EndReset() {
    m_rowCount = static_cast<int>(m_list.Rows().size());
    m_columnCount = static_cast<int>(m_list.Columns().size());
    endResetModel();
}

QVariant AlarmTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rowCount || index.column() >= m_columnCount) return {};
    const ListRow* r = m_list.Row(index.row());
    if (r == nullptr || static_cast<size_t>(index.column()) >= r->cells.size()) return {};
    const int column = index.column();
    const alarmcore::ListColumn& col = m_list.Columns()[static_cast<size_t>(column)];
    const bool iconColumn = col.keyNumber == alarmcore::Field_StateIcon;
    switch (role) {
    case Qt::DisplayRole:
        // The state icon column shows its picture; its text (the state number) is what
        // copying and sorting use.
        if (iconColumn && r->icon >= 0 && r->icon < kStateImageCount) return {};
        return FromAnsi(r->cells[static_cast<size_t>(column)].text);
    case Qt::DecorationRole:
        return iconColumn ? QVariant(StateImage(r->icon)) : QVariant();
    case Qt::ForegroundRole:
        return ToQColor(r->fore);
    case Qt::BackgroundRole: {
        const alarmcore::StateStyle& style = m_styles.Style(r->displayState);
        bool flash = m_flashing && style.flashOn && style.flashPeriodMs > 0 &&
                     m_styles.FlashPhase(r->displayState);
        return ToQColor(flash ? r->flashBack : r->back);
    }
    case Qt::FontRole:
        return m_fonts[static_cast<size_t>(std::clamp(r->displayState, 0, alarmcore::kStateCount - 1))];
    case Qt::TextAlignmentRole:
        return col.centred || iconColumn ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    case SortRole: {
        const alarmcore::ListCell& cell = r->cells[static_cast<size_t>(column)];
        if (alarmcore::IsNumericKey(col.keyNumber)) return QVariant::fromValue<qlonglong>(cell.number);
        return FromAnsi(cell.text);
    }
    case HandleRole:
        return r->handle;
    case ListRowRole:
        return index.row();
    default:
        return {};
    }
}

QVariant AlarmTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columnCount) return {};
    const alarmcore::ListColumn& col = m_list.Columns()[static_cast<size_t>(section)];
    if (role == Qt::DisplayRole) return FromAnsi(col.caption);
    if (role == Qt::TextAlignmentRole)
        return col.centred ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void AlarmTableModel::Sync() {
    alarmcore::ListChanges changes = const_cast<alarmcore::AlarmList&>(m_list).TakeChanges();
    const int rows = static_cast<int>(m_list.Rows().size());
    if (rows > m_rowCount) {
        beginInsertRows({}, m_rowCount, rows - 1);
        m_rowCount = rows;
        endInsertRows();
    }
    // One dataChanged per run of neighbouring rows.
    std::vector<int32_t>& changed = changes.rows;
    std::sort(changed.begin(), changed.end());
    const int lastColumn = std::max(0, m_columnCount - 1);
    for (size_t i = 0; i < changed.size();) {
        size_t j = i;
        while (j + 1 < changed.size() && changed[j + 1] == changed[j] + 1) ++j;
        if (changed[j] < m_rowCount)
            emit dataChanged(index(changed[i], 0), index(std::min<int>(changed[j], m_rowCount - 1), lastColumn));
        i = j + 1;
    }
}

}  // namespace alarmqt

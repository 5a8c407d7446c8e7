// The alarm grid: a QTableView that says so when it has no row to show.
#pragma once

#include <QTableView>

namespace alarmqt {

class AlarmGrid : public QTableView {
    Q_OBJECT
public:
    explicit AlarmGrid(QWidget* parent = nullptr);
    void SetEmptyText(const QString& text) { m_emptyText = text; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Taking the focus selects nothing: a row is selected only by the operator.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    QString m_emptyText;
};

}  // namespace alarmqt

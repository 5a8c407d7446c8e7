// "Larmhistorik", the free selection of the history: a tag text, one alarm source and two
// dates. Like the comment dialogs it never talks to the server: "Hämta" and "Avbryt" leave
// their values in the control's FreeSelection, and the control's tick sends the request.
// Modal without a nested event loop, on top of other windows, placed from the per-user
// store ("ListView_HistoryFree").
//
// Single-threaded: the user-interface thread.
#pragma once

#include <vector>

#include "client/core/history_requests.h"
#include "client/qt/comment_dialogs.h"

class QComboBox;
class QDateEdit;
class QLineEdit;

namespace alarmqt {

class HistoryFreeDialog : public ExchangeDialog {
    Q_OBJECT
public:
    // sources: the choices, in order; the selection's state is read at opening and written
    // at closing.
    HistoryFreeDialog(alarmcore::FreeSelection& selection, std::vector<alarmcore::SourceChoice> sources,
                      QWidget* parent = nullptr);

    QLineEdit* TagBox() const { return m_tag; }
    QComboBox* SourceBox() const { return m_source; }
    QDateEdit* FromBox() const { return m_from; }
    QDateEdit* ToBox() const { return m_to; }

    void accept() override;  // "Hämta"
    void reject() override;  // "Avbryt"

protected:
    void Opening() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    alarmcore::FreeSelection& m_selection;
    std::vector<alarmcore::SourceChoice> m_sources;
    QLineEdit* m_tag = nullptr;
    QComboBox* m_source = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    bool m_closed = false;
};

}  // namespace alarmqt

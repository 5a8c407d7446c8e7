/*
 * Builds "Larmhistorik" from fixed twip positions: a selection group with the tag filter and
 * source list, a date group with two calendar date boxes, and the base dialog's two buttons.
 * Opening fills the boxes from the FreeSelection and the source list; "Hämta" writes the chosen
 * values back, and any other close cancels the selection once.
 */
#include "client/qt/history_dialog.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "client/qt/ansi_text.h"

namespace alarmqt {

using namespace alarmcore;

namespace {

// The design, in twips.
constexpr int kWidth = 5520, kHeight = 3420;
// The buttons' positions, put back after every resize.
constexpr int kButtonTop = 2880, kCancelLeft = 3060, kConfirmLeft = 4320;

CalendarDate DateOf(const QDate& d) { return {d.year(), d.month(), d.day()}; }

}  // namespace

HistoryFreeDialog::HistoryFreeDialog(FreeSelection& selection, std::vector<SourceChoice> sources, QWidget* parent)
    : ExchangeDialog("ListView_HistoryFree", kWidth, kHeight, false, true, QStringLiteral("Hämta"), parent),
      m_selection(selection),
      m_sources(std::move(sources)) {
    setWindowTitle(QStringLiteral("Larmhistorik"));
    // Converts design twips to pixels at this dialog's DPI.
    auto place = [this](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(Px(left), Px(top), Px(width), Px(height));
    };
    auto* choice = new QGroupBox(QStringLiteral("&Urval"), this);
    place(choice, 120, 60, 5280, 1260);
    auto* tagLabel = new QLabel(QStringLiteral("Tagfilter:"), choice);
    place(tagLabel, 150, 390, 1100, 300);
    m_tag = new QLineEdit(choice);
    place(m_tag, 1300, 360, 3800, 330);
    tagLabel->setBuddy(m_tag);
    auto* sourceLabel = new QLabel(QStringLiteral("Larmkälla:"), choice);
    place(sourceLabel, 150, 810, 1100, 300);
    m_source = new QComboBox(choice);
    place(m_source, 1300, 780, 3800, 330);
    sourceLabel->setBuddy(m_source);

    auto* dates = new QGroupBox(QStringLiteral("&Datum"), this);
    place(dates, 120, 1380, 5280, 1260);
    auto* fromLabel = new QLabel(QStringLiteral("Från:"), dates);
    place(fromLabel, 150, 390, 1100, 300);
    m_from = new QDateEdit(dates);
    place(m_from, 1300, 360, 2000, 330);
    auto* toLabel = new QLabel(QStringLiteral("Till:"), dates);
    place(toLabel, 150, 810, 1100, 300);
    m_to = new QDateEdit(dates);
    place(m_to, 1300, 780, 2000, 330);
    for (QDateEdit* d : {m_from, m_to}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // Request times are int32 seconds on the wire.
        d->setDateRange(QDate(1970, 1, 2), QDate(2038, 1, 18));
    }
    fromLabel->setBuddy(m_from);
    toLabel->setBuddy(m_to);
    setTabOrder(m_tag, m_source);
    setTabOrder(m_source, m_from);
    setTabOrder(m_from, m_to);
    // Tab runs down the form and ends on the buttons, cancel before confirm.
    setTabOrder(m_to, CancelButton());
    setTabOrder(CancelButton(), ConfirmButton());
    ConfirmButton()->setDefault(true);
    // The tag box gets the focus when the dialog shows.
    SetTextBox(m_tag);
}

void HistoryFreeDialog::Opening() {
    m_tag->setText(FromAnsi(m_selection.tagText));
    for (const SourceChoice& s : m_sources) m_source->addItem(FromAnsi(s.name), s.index);
    // The source preselected depends only on how many choices there are.
    m_source->setCurrentIndex(InitialSourceChoice(m_sources.size()));
    const QDate today = QDate::currentDate();
    m_from->setDate(today);
    // Both dates start at today, so the default asks for one day.
    m_to->setDate(today);
    // Without a source there is nothing to ask for.
    ConfirmButton()->setEnabled(!m_sources.empty());
}

void HistoryFreeDialog::resizeEvent(QResizeEvent* event) {
    ExchangeDialog::resizeEvent(event);
    // The base class's resize handling moves the buttons; this puts them back at the design's
    // fixed place.
    CancelButton()->move(Px(kCancelLeft), Px(kButtonTop));
    ConfirmButton()->move(Px(kConfirmLeft), Px(kButtonTop));
}

void HistoryFreeDialog::accept() {
    const int chosen = m_source->currentIndex();
    // -1 means the list is empty.
    if (chosen < 0) return;  // "Hämta" is disabled then; Enter must not get past it either
    AcceptFreeSelection(m_selection, ToAnsi(m_tag->text()), m_source->itemData(chosen).toInt(),
                        DateOf(m_from->date()), DateOf(m_to->date()));
    // Once "Hämta" has written the selection, a later reject no longer cancels it.
    m_closed = true;
    ExchangeDialog::accept();
}

void HistoryFreeDialog::reject() {
    // Only the first closing cancels, so the selection is not cancelled twice or after acceptance.
    if (!m_closed) CancelFreeSelection(m_selection);
    m_closed = true;
    ExchangeDialog::reject();
}

}  // namespace alarmqt

/*
 * Builds the operator's comment dialogs on a shared ExchangeDialog, which makes them
 * application-modal, deletes them on close, lays out a Cancel and a confirm button in twips and
 * keeps each dialog's place under its place name. Show calls the subclass's Opening to fill the
 * box from its exchange, restores the place and sets the thread's dialogOpen flag; done stores the
 * place, calls Closed and clears the flag. Each subclass writes its result into the exchange or
 * string it was given in accept and reject, and the alarm and short comment destructors reset the
 * exchange's owner when the dialog dies while still open.
 */
#include "client/qt/comment_dialogs.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>

#include <cmath>

#include "client/core/operator_commands.h"
#include "client/qt/ansi_text.h"
#include "client/qt/twips.h"
#include "protocol/client_protocol.h"

namespace alarmqt {

using namespace alarmcore;

namespace {

// Button size and gap in twips, converted by Px.
constexpr int kButtonWidth = 1065, kButtonHeight = 375, kGap = 100;

}  // namespace

// ---------------------------------------------------------------- ExchangeDialog

ExchangeDialog::ExchangeDialog(const char* placeName, int widthTwips, int heightTwips, bool sizable, bool topmost,
                               const QString& confirmCaption, QWidget* parent)
    : QDialog(parent), m_placeName(placeName), m_sizable(sizable) {
    setObjectName(QString::fromLatin1(placeName));
    // Deleted on close: results go into the references given to each subclass.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setSizeGripEnabled(sizable);
    if (topmost) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_cancel = new QPushButton(QStringLiteral("Avbryt"), this);
    m_cancel->setObjectName("Avbryt");
    m_confirm = new QPushButton(confirmCaption, this);
    m_confirm->setObjectName(confirmCaption);
    for (QPushButton* b : {m_cancel, m_confirm}) {
        // No button becomes default on focus, so Enter presses a button only where a subclass sets
        // a default.
        b->setAutoDefault(false);
        b->resize(Px(kButtonWidth), Px(kButtonHeight));
    }
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    const QSize design(Px(widthTwips), Px(heightTwips));
    // Only a sizable dialog can be resized by the operator; the others keep the design size.
    if (sizable) resize(design);
    else setFixedSize(design);
}

int ExchangeDialog::Px(int twips) const {
    // Twips to pixels, rounded: 1065 twips at 15 twips per pixel is 71 pixels.
    return static_cast<int>(std::lround(twips / TwipsPerPixel(this)));
}

void ExchangeDialog::Show() {
    // Opening runs before the place is restored, so the box is filled before the dialog shows.
    Opening();
    // The place is the frame's top left corner and the window's own size: the frame of a
    // window manager does not exist before the window shows, so its size cannot be set.
    const double tw = TwipsPerPixel(this);
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
    // The current place in twips, top first, then left, height and width; RestorePlace also gets
    // the screen size in twips.
    DialogPlace current{static_cast<int32_t>(std::lround(pos().y() * tw)), static_cast<int32_t>(std::lround(pos().x() * tw)),
                        static_cast<int32_t>(std::lround(height() * tw)), static_cast<int32_t>(std::lround(width() * tw))};
    DialogPlace p = RestorePlace(m_placeName, current, static_cast<int32_t>(std::lround(screen.width() * tw)),
                                 static_cast<int32_t>(std::lround(screen.height() * tw)));
    // Only a sizable dialog takes a stored size, never below 1 pixel; every dialog takes the
    // stored position, relative to the screen's top left.
    if (m_sizable) resize(std::max(1, static_cast<int>(std::lround(p.width / tw))),
                          std::max(1, static_cast<int>(std::lround(p.height / tw))));
    move(screen.left() + static_cast<int>(std::lround(p.left / tw)), screen.top() + static_cast<int>(std::lround(p.top / tw)));
    // dialogOpen is set here and cleared in done or the destructor, each time only while m_open
    // says this dialog set it.
    ThreadExchanges().dialogOpen = true;
    m_open = true;
    show();
    raise();
    activateWindow();
}

void ExchangeDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_box == nullptr) return;
    // The text box takes focus with the caret at the end, for either box kind.
    m_box->setFocus();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(m_box)) edit->moveCursor(QTextCursor::End);
    if (auto* line = qobject_cast<QLineEdit*>(m_box)) line->end(false);
}

void ExchangeDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Sizable layout: the confirm button sits a gap in from the right and bottom edges, Cancel a
    // gap to its left, and the box fills the width above them. At 15 twips per pixel, W = 463, a
    // 71-pixel button and a 7-pixel gap give confirmLeft 385 and Cancel at 307.
    const int W = width(), H = height();
    const int gap = Px(kGap);
    if (!m_sizable) {
        // The fixed short comment dialog keeps the design's places.
        m_cancel->move(Px(4860), Px(840));
        m_confirm->move(Px(6120), Px(840));
        return;
    }
    // Each step on its own: one that would give a size below 1 is skipped.
    const int confirmLeft = W - m_confirm->width() - gap;
    m_confirm->move(confirmLeft, m_confirm->y());
    m_cancel->move(confirmLeft - m_cancel->width() - gap, m_cancel->y());
    const int confirmTop = H - m_confirm->height() - gap;
    m_confirm->move(m_confirm->x(), confirmTop);
    m_cancel->move(m_cancel->x(), confirmTop);
    if (m_box != nullptr) {
        m_box->move(0, 0);
        if (W > 0) m_box->resize(W, m_box->height());
        // The box ends one gap above the buttons.
        if (confirmTop - gap > 0) m_box->resize(m_box->width(), confirmTop - gap);
    }
}

void ExchangeDialog::done(int result) {
    // A minimized or maximized dialog stores no place; otherwise the place is stored relative to
    // the screen's top left, matching the move in Show.
    if (!isMinimized() && !isMaximized()) {
        const double tw = TwipsPerPixel(this);
        const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
        StorePlace(m_placeName, {static_cast<int32_t>(std::lround((pos().y() - screen.top()) * tw)),
                                 static_cast<int32_t>(std::lround((pos().x() - screen.left()) * tw)),
                                 static_cast<int32_t>(std::lround(height() * tw)),
                                 static_cast<int32_t>(std::lround(width() * tw))});
    }
    // Closed runs before the base done, which hides the dialog and, with delete on close set,
    // deletes it.
    Closed();
    if (m_open) ThreadExchanges().dialogOpen = false;
    // m_open goes false first, so the destructors after a normal close leave dialogOpen and the
    // exchange's owner alone.
    m_open = false;
    QDialog::done(result);
}

ExchangeDialog::~ExchangeDialog() {
    // Gone without closing: its control was destroyed while it was open.
    if (m_open) ThreadExchanges().dialogOpen = false;
}

// ---------------------------------------------------------------- the alarm comment

AlarmCommentDialog::AlarmCommentDialog(CommentExchange& exchange, QWidget* parent)
    : ExchangeDialog("ListView_AlarmComment", 6948, 8124, true, true, QStringLiteral("Spara"), parent),
      m_exchange(exchange) {
    setWindowTitle(QStringLiteral("Kommentar"));
    m_text = new QPlainTextEdit(this);
    m_text->resize(Px(4485), Px(2055));
    SetTextBox(m_text);
    setTabOrder(m_text, CancelButton());
    setTabOrder(CancelButton(), ConfirmButton());
}

AlarmCommentDialog::~AlarmCommentDialog() {
    // Abandoned with its control: no other ListView's tick may save it.
    if (Open()) m_exchange.owner = Owner_None;
}

void AlarmCommentDialog::Opening() {
    // The tag and file are held by the dialog and cleared in the exchange; only accept writes them
    // back, so after a cancel they stay empty.
    m_LocalAlarmCommentTagName = m_exchange.tag;
    m_LocalAlarmCommentFileName = m_exchange.commentFile;
    std::string text = m_exchange.oldText;
    // Without edit rights the text is read-only and Spara is disabled.
    m_text->setReadOnly(!m_exchange.editAllowed);
    ConfirmButton()->setEnabled(m_exchange.editAllowed);
    if (m_exchange.editAllowed) {
        // Only an editable comment gets the header, with the user name and the current time in the
        // system's short format.
        const QString now = QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
        text = CommentWithHeader(text, m_exchange.appendMode, m_exchange.userName, ToAnsi(now));
    }
    m_text->setPlainText(FromAnsi(ToEditorLines(text)));
    // What the box first shows, in the form "Spara" compares it with: untouched saves nothing.
    m_LocalAlarmCommentOriginalText = ToWireLines(ToAnsi(m_text->toPlainText()));
    setWindowTitle(FromAnsi(m_LocalAlarmCommentTagName));
    m_exchange.tag.clear();
    m_exchange.commentFile.clear();
}

void AlarmCommentDialog::accept() {
    // The limit is checked on the text in wire form, as it will be sent.
    std::string edited = ToWireLines(ToAnsi(m_text->toPlainText()));
    const size_t most = MaxCommentBytes(m_LocalAlarmCommentTagName, m_LocalAlarmCommentFileName);
    if (edited.size() > most) {
        // The server would refuse the request and close the connection: keep the dialog and
        // the operator's text.
        auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                    QStringLiteral("Kommentaren är för lång för att sparas: högst %1 tecken "
                                                   "(radbrytningar räknas som två). Korta den och spara igen.")
                                        .arg(most),
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    // oldText becomes what the box first showed, so oldText and editedText are both in wire form
    // and both include any header.
    m_exchange.oldText = m_LocalAlarmCommentOriginalText;
    m_exchange.editedText = std::move(edited);
    m_exchange.tag = m_LocalAlarmCommentTagName;
    m_exchange.commentFile = m_LocalAlarmCommentFileName;
    ExchangeDialog::accept();
}

void AlarmCommentDialog::reject() {
    m_exchange.tag.clear();
    m_exchange.commentFile.clear();
    ExchangeDialog::reject();
}

void AlarmCommentDialog::Closed() { m_exchange.dialogClosed = true; }

// ---------------------------------------------------------------- the disable reason

DisableCommentDialog::DisableCommentDialog(std::string& result, QWidget* parent)
    : ExchangeDialog("ListView_DisableComment", 5568, 2340, true, false, QStringLiteral("Blockera"), parent),
      m_result(result) {
    setWindowTitle(QStringLiteral("Blockera larm - kommentar"));
    m_text = new QPlainTextEdit(this);
    m_text->resize(Px(3975), Px(1455));
    SetTextBox(m_text);
    setTabOrder(m_text, CancelButton());
    setTabOrder(CancelButton(), ConfirmButton());
    // Blockera starts disabled and follows DisableReasonGiven on each text change.
    ConfirmButton()->setEnabled(false);
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        ConfirmButton()->setEnabled(DisableReasonGiven(m_text->toPlainText().toStdString()));
    });
}

void DisableCommentDialog::accept() {
    // accept does nothing while the reason is not given, whatever calls it.
    if (!ConfirmButton()->isEnabled()) return;
    m_result = ToWireLines(ToAnsi(m_text->toPlainText()));
    ExchangeDialog::accept();
}

void DisableCommentDialog::reject() {
    // An empty result is what a cancel leaves.
    m_result.clear();
    ExchangeDialog::reject();
}

// ---------------------------------------------------------------- the short comment

QString SmallCommentDialog::Title() {
    return QStringLiteral("Kort larmkommentar (max %1 tkn)").arg(protocol::kSmallCommentMax);
}

SmallCommentDialog::SmallCommentDialog(ShortCommentExchange& exchange, QWidget* parent)
    : ExchangeDialog("ListView_SmallComment", 7920, 1440, false, true, QStringLiteral("Spara"), parent),
      m_exchange(exchange) {
    setWindowTitle(Title());
    auto* label = new QLabel(QStringLiteral("Kommentar:"), this);
    label->setGeometry(Px(180), Px(360), Px(1275), Px(255));
    m_text = new QLineEdit(this);
    // At least the design height, taller when the line edit's size hint asks for more.
    m_text->setGeometry(Px(1560), Px(330), Px(6105), std::max(Px(315), m_text->sizeHint().height()));
    // The edit accepts at most kSmallCommentMax characters, the same figure the title shows.
    m_text->setMaxLength(static_cast<int>(protocol::kSmallCommentMax));
    label->setBuddy(m_text);
    SetTextBox(m_text);
    setTabOrder(m_text, CancelButton());
    setTabOrder(CancelButton(), ConfirmButton());
    // One line: Enter saves.
    ConfirmButton()->setDefault(true);
}

SmallCommentDialog::~SmallCommentDialog() {
    // Gone while open: the exchange is given up, as for the alarm comment.
    if (Open()) m_exchange.owner = Owner_None;
}

void SmallCommentDialog::Opening() {
    m_text->setText(FromAnsi(m_exchange.oldText));
    // resultText is cleared on opening and set again by accept or reject.
    m_exchange.resultText.clear();
}

void SmallCommentDialog::accept() {
    m_exchange.resultText = ToAnsi(m_text->text());
    ExchangeDialog::accept();
}

void SmallCommentDialog::reject() {
    // A cancel returns the old text, so the result is the unchanged comment.
    m_exchange.resultText = m_exchange.oldText;
    ExchangeDialog::reject();
}

void SmallCommentDialog::Closed() { m_exchange.dialogClosed = true; }

}  // namespace alarmqt

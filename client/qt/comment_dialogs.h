// The three small dialogs of the operator's commands: the alarm comment ("Kommentar", titled
// by the tag), the disable reason ("Blockera larm - kommentar") and the short comment. They
// never talk to the server: each reads its input from, and leaves its result in, the
// thread's exchange records (client/core/dialog_exchange.h); the control that opened it acts
// on the result when it closes (the disable) or at its next tick (the comments).
//
// Each is application-modal without a nested event loop: Show() returns at once and the
// dialog deletes itself when it closes (finished() tells the opener). Every way of closing
// other than the confirm button (the cancel button, Escape, the window's close box) is
// "Avbryt". A dialog can also go without closing, with the control it belongs to: what it
// was opened for is then abandoned (nothing is saved), and either way the thread's "a
// dialog is open" flag goes with it, or no control of the thread could open one again. Each dialog restores its place from the per-user store when it opens and stores
// it when it closes ("Klaxora Client", "Parameters", "<name>.Top/Left/Height/Width", twips).
//
// Single-threaded: the user-interface thread.
#pragma once

#include <QDialog>

#include "client/core/dialog_exchange.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace alarmqt {

// What the three share: the place store, the two buttons, topmost, close as "Avbryt", and
// for the sizable ones the layout on every resize.
class ExchangeDialog : public QDialog {
    Q_OBJECT
public:
    // The name in the place store, which is also the dialog's object name.
    const char* PlaceName() const { return m_placeName; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* ConfirmButton() const { return m_confirm; }
    // Places the dialog (centred, then the stored place) and shows it modally.
    void Show();
    ~ExchangeDialog() override;

protected:
    // width and height: the design's client area in twips.
    ExchangeDialog(const char* placeName, int widthTwips, int heightTwips, bool sizable, bool topmost,
                   const QString& confirmCaption, QWidget* parent);
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    // The text box the sizable layout stretches; focused when the dialog shows.
    void SetTextBox(QWidget* box) { m_box = box; }
    int Px(int twips) const;
    // Called once as the dialog closes, after its place was stored.
    virtual void Closed() {}
    // Called as the dialog opens, before it shows.
    virtual void Opening() {}
    // Shown and not closed yet: a dialog destroyed in this state was abandoned.
    bool Open() const { return m_open; }

private:
    const char* m_placeName;
    bool m_sizable;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
    QWidget* m_box = nullptr;
    bool m_open = false;  // holds the thread's dialogOpen flag
};

class AlarmCommentDialog : public ExchangeDialog {
    Q_OBJECT
public:
    AlarmCommentDialog(alarmcore::CommentExchange& exchange, QWidget* parent = nullptr);
    ~AlarmCommentDialog() override;
    QPlainTextEdit* TextBox() const { return m_text; }

    void accept() override;  // "Spara"
    void reject() override;  // "Avbryt"

protected:
    void Opening() override;
    void Closed() override;

private:
    alarmcore::CommentExchange& m_exchange;
    QPlainTextEdit* m_text = nullptr;
    std::string m_LocalAlarmCommentTagName;
    std::string m_LocalAlarmCommentFileName;
    std::string m_LocalAlarmCommentOriginalText;
};

class DisableCommentDialog : public ExchangeDialog {
    Q_OBJECT
public:
    explicit DisableCommentDialog(std::string& result, QWidget* parent = nullptr);
    QPlainTextEdit* TextBox() const { return m_text; }

    void accept() override;  // "Blockera"
    void reject() override;  // "Avbryt"

private:
    std::string& m_result;
    QPlainTextEdit* m_text = nullptr;
};

class SmallCommentDialog : public ExchangeDialog {
    Q_OBJECT
public:
    // The title says what the server keeps, and the text box holds no more.
    static QString Title();
    SmallCommentDialog(alarmcore::ShortCommentExchange& exchange, QWidget* parent = nullptr);
    ~SmallCommentDialog() override;
    QLineEdit* TextBox() const { return m_text; }

    void accept() override;  // "Spara"
    void reject() override;  // "Avbryt"

protected:
    void Opening() override;
    void Closed() override;

private:
    alarmcore::ShortCommentExchange& m_exchange;
    QLineEdit* m_text = nullptr;
};

}  // namespace alarmqt

/*
 * Connects the alarm pop-up menu's actions to commands sent over the control's AlarmSession, and
 * reaches the control only through an AlarmCommandHost; a ListView gets an internal adapter.
 * Dialogs share their data through ThreadExchanges(). The comment request is registered there,
 * answered in OnComment and timed out in Tick, and the saves that closed comment dialogs leave
 * there are taken and sent on a later Tick. LoadSettings rebuilds the disable-delay entries and
 * SetPopupMenuItem rebuilds the host entries, each connecting its added actions to a lambda that
 * holds the entry's index.
 */
#include "client/qt/alarm_menu_commands.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>

#include "client/core/alarm_session.h"
#include "client/core/dialog_exchange.h"
#include "client/qt/alarm_command_host.h"
#include "client/qt/ansi_text.h"
#include "client/qt/comment_dialogs.h"
#include "client/qt/list_commands.h"
#include "client/qt/list_view.h"
#include "protocol/client_protocol.h"

namespace alarmqt {

using namespace alarmcore;

namespace {

// The ListView as the commands see it; the comment wait is told in status panel 2.
class ListViewCommandHost : public AlarmCommandHost {
public:
    // Holds the view by reference; AlarmMenuCommands owns this adapter and is itself a QObject
    // child of that view.
    explicit ListViewCommandHost(ListView& view) : m_list(view) {}
    QWidget& Widget() override { return m_list; }
    ExchangeOwner Owner() const override { return Owner_ListView; }
    QAction* Command(int id) const override { return m_list.Command(id); }
    QAction* AddMenuCommand(QMenu* menu, int id, const QString& caption) override {
        return m_list.AddMenuCommand(menu, id, caption);
    }
    void RemoveCommand(int id) override { m_list.RemoveCommand(id); }
    QMenu* PopupMenu() const override { return m_list.PopupMenu(); }
    AlarmSession* Session() const override { return m_list.Session(); }
    std::vector<int32_t> CommandHandles() const override { return m_list.SelectedHandles(); }
    QString UserName() const override { return m_list.UserName(); }
    bool AckAllowed() const override { return m_list.AllowUserToAck() != 0; }
    const ListViewSettings& Settings() const override { return m_list.List().Settings(); }
    // A non-empty wait text first saves what panel 2 showed, and the empty text puts that saved
    // text back.
    void ShowWaitText(const QString& text) override {
        if (!text.isEmpty()) m_before = m_list.PanelText(2);
        m_list.SetPanel(2, ToAnsi(text.isEmpty() ? m_before : text));
    }
    void RaisePopupMenuItemClick() override { emit m_list.PopupMenuItemClick(); }

private:
    ListView& m_list;
    QString m_before;
};

}  // namespace

// m_ownHost is declared before m_view, so it is built first and m_view can bind to the adapter it
// owns.
AlarmMenuCommands::AlarmMenuCommands(ListView& view)
    : QObject(&view), m_ownHost(std::make_unique<ListViewCommandHost>(view)), m_view(*m_ownHost) {
    Connect();
}

// Here m_ownHost stays null and the host is only referenced, so the host must outlive this object.
AlarmMenuCommands::AlarmMenuCommands(AlarmCommandHost& host, QObject* parent) : QObject(parent), m_view(host) {
    Connect();
}

void AlarmMenuCommands::Connect() {
    struct Plain {
        int id;
        AlarmCommand command;
    };
    // Commands that need nothing but the handles; each action sends its command to the handles the
    // host gives when it is triggered.
    const Plain plain[] = {
        {Menu_PopupAlarm_Acknowledge, AlarmCommand::Acknowledge},
        {Menu_PopupAlarm_Enable, AlarmCommand::Enable},
        {Menu_PopupAlarm_Manage_Inactivate, AlarmCommand::Inactivate},
        {Menu_PopupAlarm_Manage_Activate, AlarmCommand::Activate},
        {Menu_PopupAlarm_Manage_Remove, AlarmCommand::Remove},
        {Menu_PopupAlarm_Statistic_Clear, AlarmCommand::ClearStatistics},
    };
    for (const Plain& p : plain) {
        QAction* action = m_view.Command(p.id);
        if (action == nullptr) continue;  // a SmallView has no statistics to clear
        connect(action, &QAction::triggered, this, [this, command = p.command] { Send(command, m_view.CommandHandles()); });
    }
    // Only the first delay entry and the first host entry are connected here; LoadSettings and
    // SetPopupMenuItem connect the others as they add them.
    connect(m_view.Command(Menu_PopupAlarm_Disable_Delays), &QAction::triggered, this, [this] { Disable(0); });
    connect(m_view.Command(Menu_PopupAlarm_AlarmComment), &QAction::triggered, this, &AlarmMenuCommands::OpenAlarmComment);
    connect(m_view.Command(Menu_PopupAlarm_Free), &QAction::triggered, this, [this] {
        if (m_hostEntries.Click(0)) m_view.RaisePopupMenuItemClick();
    });
}

// The thread's comment exchange may still name this object as requester, so it is cleared of it
// before the object goes.
AlarmMenuCommands::~AlarmMenuCommands() { CancelCommentRequest(ThreadExchanges().comment, this); }

AlarmSession* AlarmMenuCommands::Session() const { return m_view.Session(); }

void AlarmMenuCommands::Send(AlarmCommand command, const std::vector<int32_t>& handles, std::string comment,
                             int32_t seconds) {
    AlarmSession* session = Session();
    if (session == nullptr) return;
    CommandOptions options;
    // The user name goes as ANSI text, and doubleAckAllowed comes from the last loaded settings.
    options.userName = ToAnsi(m_view.UserName());
    options.comment = std::move(comment);
    options.seconds = seconds;
    options.doubleAckAllowed = m_view.Settings().doubleAckAllowed;
    SendCommand(session->connection, session->model, handles, command, options);
}

// ---------------------------------------------------------------- disable

void AlarmMenuCommands::LoadSettings(const SettingsTexts& texts) {
    // Entry 0's action is kept and only relabelled, while the actions for entries 1 and up are
    // removed and made again at each load.
    m_delays = ReadDisableDelays(texts, m_delays.front());
    QMenu* menu = m_view.Command(Menu_PopupAlarm_Disable)->menu();
    // Only the delays' own ids: the history entries' follow them.
    for (int k = 1; k < static_cast<int>(kMaxDisableDelays); ++k)
        m_view.RemoveCommand(Menu_PopupAlarm_Disable_Delays + k);
    m_view.Command(Menu_PopupAlarm_Disable_Delays)->setText(FromAnsi(m_delays.front().caption));
    // Entry k's action id is Menu_PopupAlarm_Disable_Delays + k, so the third delay gets +2, and
    // its lambda keeps k to call Disable(k).
    for (int k = 1; k < static_cast<int>(m_delays.size()); ++k) {
        QAction* a = m_view.AddMenuCommand(menu, Menu_PopupAlarm_Disable_Delays + k,
                                           FromAnsi(m_delays[static_cast<size_t>(k)].caption));
        connect(a, &QAction::triggered, this, [this, k] { Disable(k); });
    }
}

void AlarmMenuCommands::Disable(int k) {
    // A k outside the current list does nothing.
    if (k < 0 || k >= static_cast<int>(m_delays.size())) return;
    const int32_t seconds = DisableSeconds(m_delays[static_cast<size_t>(k)].duration);
    // The selection as it was clicked: the reason dialog does not change whom it is for.
    const std::vector<int32_t> handles = m_view.CommandHandles();
    if (!m_view.Settings().requireDisableComment) {
        // Without the dialog the reason is empty: one typed for an earlier disable is
        // never sent again for another alarm.
        Send(AlarmCommand::Disable, handles, {}, seconds);
        return;
    }
    DialogExchanges& ex = ThreadExchanges();
    // Only one dialog at a time: while another is open, the disable is not run.
    if (ex.dialogOpen) return;
    auto* dialog = new DisableCommentDialog(ex.disableComment, &m_view.Widget());
    connect(dialog, &QDialog::finished, this, [this, handles, seconds] {
        std::string reason;
        // Swapping with an empty string takes the typed reason out of the exchange and leaves it
        // empty for the next dialog; an empty reason sends nothing.
        reason.swap(ThreadExchanges().disableComment);
        if (reason.empty()) return;
        Send(AlarmCommand::Disable, handles, std::move(reason), seconds);
    });
    dialog->Show();
}

// ---------------------------------------------------------------- the alarm comment

bool AlarmMenuCommands::WaitingForComment() const { return CommentRequestPending(ThreadExchanges().comment, this); }

void AlarmMenuCommands::OpenAlarmComment() {
    std::vector<int32_t> handles = m_view.CommandHandles();
    AlarmSession* session = Session();
    // The comment is fetched for exactly one alarm: with none or several handles, or no session,
    // nothing happens.
    if (handles.size() != 1 || session == nullptr) return;
    const cAlarm* alarm = session->model.Find(handles.front());
    DialogExchanges& ex = ThreadExchanges();
    if (alarm == nullptr || ex.dialogOpen) return;
    // The request is registered before the packet goes, so a failed send can withdraw it at once;
    // a refused start leaves everything as it was.
    if (!StartCommentRequest(ex.comment, this, m_view.Owner(), alarm->m_Handle, alarm->m_Tag)) return;
    if (!session->connection.SendPacket(protocol::PACKET_TYPE_GET_COMMENT,
                                        GetCommentPayload(alarm->m_Handle, alarm->m_Tag))) {
        CancelCommentRequest(ex.comment, this);
        Tell(QStringLiteral("Larmkommentaren kan inte hämtas: ingen förbindelse med servern."));
        return;
    }
    // Disabling the whole control keeps the operator from starting other commands until
    // EndCommentWait re-enables it.
    m_view.Widget().setEnabled(false);
    m_view.Widget().setCursor(Qt::WaitCursor);
    m_view.ShowWaitText(QStringLiteral("Hämtar larmkommentar..."));
}

// Undoes the three steps that began the wait, then shows the message if there is one.
void AlarmMenuCommands::EndCommentWait(const QString& message) {
    m_view.Widget().setEnabled(true);
    m_view.Widget().unsetCursor();
    m_view.ShowWaitText({});
    if (!message.isEmpty()) Tell(message);
}

void AlarmMenuCommands::OnComment(const CommentReply& reply) {
    CommentExchange& ex = ThreadExchanges().comment;
    // The acknowledge entry's state says whether this operator may edit.
    const bool editAllowed = m_view.AckAllowed();
    if (!AcceptCommentAnswer(ex, this, reply, ToAnsi(m_view.UserName()), editAllowed,
                             m_view.Settings().appendInfoToAlarmComment))
        return;  // not ours, or late: the wait already gave up
    EndCommentWait({});
    // Not from inside the connection's data handling: the dialog opens once it is done.
    QMetaObject::invokeMethod(this, [this] {
        DialogExchanges& all = ThreadExchanges();
        if (all.dialogOpen) {
            all.comment.owner = Owner_None;
            return;
        }
        auto* dialog = new AlarmCommentDialog(all.comment, &m_view.Widget());
        dialog->Show();
    }, Qt::QueuedConnection);
}

void AlarmMenuCommands::Tick(int elapsedMs) {
    DialogExchanges& ex = ThreadExchanges();
    AlarmSession* session = Session();
    // The lost-session check comes first, so a broken connection is reported as such even when the
    // wait has also run out.
    if (WaitingForComment()) {
        if (session == nullptr || !session->connection.SessionEstablished()) {
            CancelCommentRequest(ex.comment, this);
            EndCommentWait(QStringLiteral("Förbindelsen med servern bröts innan larmkommentaren kom."));
        } else if (CommentWaitExpired(ex.comment, this, elapsedMs)) {
            EndCommentWait(QStringLiteral("Larmkommentaren kom inte från servern inom %1 sekunder.")
                               .arg(kCommentWaitMs / 1000));
        }
    }
    // Without a session the saves are not taken here and stay in the exchange.
    if (session == nullptr) return;
    // Each save is asked for under this control's owner, so the save handed back is one this
    // control is to send.
    if (std::optional<PendingRequest> save = TakeCommentSave(ex.comment, m_view.Owner())) {
        if (!session->connection.SendPacket(save->type, save->payload))
            Tell(QStringLiteral("Larmkommentaren kunde inte sparas: ingen förbindelse med servern."));
    }
    if (std::optional<PendingRequest> save = TakeShortCommentSave(ex.shortComment, m_view.Owner())) {
        if (!session->connection.SendPacket(save->type, save->payload))
            Tell(QStringLiteral("Den korta kommentaren kunde inte sparas: ingen förbindelse med servern."));
    }
}

void AlarmMenuCommands::Tell(const QString& message) {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Klaxora"), message, QMessageBox::Ok, &m_view.Widget());
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Shown with open(), the box does not block the caller or the tick, and WA_DeleteOnClose frees
    // it once closed.
    box->open();
}

// ---------------------------------------------------------------- the short comment

void AlarmMenuCommands::OpenShortComment(int32_t handle) {
    AlarmSession* session = Session();
    DialogExchanges& ex = ThreadExchanges();
    // Nothing opens without a session, while another dialog is open, or for an unknown handle.
    if (session == nullptr || ex.dialogOpen) return;
    const cAlarm* alarm = session->model.Find(handle);
    if (alarm == nullptr) return;
    // The exchange is overwritten for this control with the handle and the alarm's current
    // m_SmallComment; the tick later sends what the dialog leaves there.
    ex.shortComment = {m_view.Owner(), handle, alarm->m_SmallComment, {}, false};
    auto* dialog = new SmallCommentDialog(ex.shortComment, &m_view.Widget());
    dialog->Show();
}

// ---------------------------------------------------------------- host entries, macro

void AlarmMenuCommands::SetPopupMenuItem(const QString& value) {
    m_hostEntries.Put(ToAnsi(value));
    const auto& entries = m_hostEntries.Entries();
    // The extra entries' ids run on from Menu_PopupAlarm_Free + 1 and are removed up to the first
    // missing one; entry 0's action is kept and relabelled.
    for (int k = 1; m_view.Command(Menu_PopupAlarm_Free + k) != nullptr; ++k) m_view.RemoveCommand(Menu_PopupAlarm_Free + k);
    QAction* first = m_view.Command(Menu_PopupAlarm_Free);
    // With no entries the first action is hidden rather than removed, so its connection from
    // Connect stays.
    first->setVisible(!entries.empty());
    first->setText(entries.empty() ? QString() : FromAnsi(entries.front().caption));
    for (int k = 1; k < static_cast<int>(entries.size()); ++k) {
        QAction* a = m_view.AddMenuCommand(m_view.PopupMenu(), Menu_PopupAlarm_Free + k,
                                           FromAnsi(entries[static_cast<size_t>(k)].caption));
        connect(a, &QAction::triggered, this, [this, k] {
            if (m_hostEntries.Click(static_cast<size_t>(k))) m_view.RaisePopupMenuItemClick();
        });
    }
    // The separator named Menu_PopupAlarm_Delimiter_6 is shown only while there are entries; if it
    // is absent, nothing changes.
    if (QAction* sep = m_view.PopupMenu()->findChild<QAction*>("Menu_PopupAlarm_Delimiter_6"))
        sep->setVisible(!entries.empty());
}

QString AlarmMenuCommands::SelectedPopupMenuItem() const { return FromAnsi(m_hostEntries.Selected()); }

void AlarmMenuCommands::ExecuteMacrol(const QString& command) {
    AlarmSession* session = Session();
    if (session == nullptr) return;
    // TakeMacroResult's return is ignored; it is called just before the new execute request is
    // sent.
    session->connection.TakeMacroResult();
    session->connection.SendPacket(protocol::PACKET_TYPE_EXECUTE, ExecutePayload(ToAnsi(command)));
}

}  // namespace alarmqt

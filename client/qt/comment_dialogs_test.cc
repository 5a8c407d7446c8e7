/*
 * Drives the comment, disable-reason and short-comment dialogs in a real QApplication and checks
 * what each leaves in the thread's exchange records: titles, when the confirm button is enabled,
 * which ways of closing save and which abandon, the server's length limit, and the place kept in
 * the per-user store. Every test starts with cleared exchanges and a private configuration folder,
 * so a stored place or a dialogOpen flag from one test never reaches the next. The last test
 * serves two ListView controls over loopback to show that a control destroyed with its dialog open
 * also clears the thread's "a dialog is open" flag.
 */
#include "client/qt/comment_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

#include "client/core/operator_commands.h"
#include "client/core/testing/server_packets.h"
#include "client/core/user_store.h"
#include "client/qt/alarm_menu_commands.h"
#include "client/qt/list_view.h"
#include "protocol/client_protocol.h"
#include "tests/support/qt_app.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace alarmcore;
using namespace alarmqt;

// Members are built in declaration order, so folder exists before home points XDG_CONFIG_HOME at
// it, and home is undone before the folder goes.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::EnsureQtApp();
        // Clears dialogOpen and every exchange an earlier test may have left set.
        ThreadExchanges() = {};
    }
    // Closes the dialog as the window's close box does and lets it go.
    static void CloseBox(QDialog* d) {
        QPointer<QDialog> guard(d);
        d->close();
        // Lets the events queued by the close run before the test looks at the results.
        QApplication::processEvents();
    }

    testing_support::TempFolder folder;
    testing_support::ScopedEnv home{"XDG_CONFIG_HOME", folder.Path()};
};

TEST_F(DialogTest, DisableReasonEnablesBlockeraOnlyWithTextAndTheCloseBoxAbandons) {
    // Starting from a non-empty value shows that the close box writes the empty result instead of
    // leaving the old one.
    std::string result = "stale";
    auto* d = new DisableCommentDialog(result);
    d->Show();
    EXPECT_EQ(d->windowTitle(), "Blockera larm - kommentar");
    EXPECT_FALSE(d->ConfirmButton()->isEnabled());
    // Typing only blanks keeps "Blockera" disabled, so a reason made of spaces cannot be
    // confirmed.
    QTest::keyClicks(d->TextBox(), "   ");
    EXPECT_FALSE(d->ConfirmButton()->isEnabled()) << "blanks only";
    QTest::keyClicks(d->TextBox(), "pump ");
    EXPECT_TRUE(d->ConfirmButton()->isEnabled());
    CloseBox(d);
    EXPECT_EQ(result, "") << "the close box is Avbryt";

    d = new DisableCommentDialog(result);
    d->Show();
    QTest::keyClicks(d->TextBox(), "  service ");
    QTest::mouseClick(d->ConfirmButton(), Qt::LeftButton);
    // The confirmed reason is stored exactly as typed, with its leading and trailing blanks.
    EXPECT_EQ(result, "  service ") << "untrimmed";
    // Closing by the confirm button also gives up the thread's dialog flag.
    EXPECT_FALSE(ThreadExchanges().dialogOpen);
}

TEST_F(DialogTest, AlarmCommentShowsTheHeaderAndSavesOnlyAChangedText) {
    // In mode 1 the box opens with a header line for the user appended ("abc" becomes "abc\n\n---
    // anna ---\n"); a save is taken only when "Spara" closes a text that differs from what was
    // shown, so the untouched mode 1 case sends nothing even though its text differs from oldText.
    struct Case {
        const char* name;
        int16_t mode;
        bool editAllowed;
        const char* typed;       // nullptr: untouched
        bool save;               // "Spara", else "Avbryt"
        const char* shown;       // the box at opening
        bool sends;
    } cases[] = {
        {"mode 1, untouched", 1, true, nullptr, true, "abc\n\n--- anna ---\n", false},
        {"mode 0, typed", 0, true, " more", true, "abc", true},
        {"typed, then Avbryt", 0, true, " more", false, "abc", false},
        {"not allowed", 1, false, nullptr, false, "abc", false},
    };
    // Each case reuses the thread's one comment exchange, so it is reset and filled again first.
    for (const Case& c : cases) {
        CommentExchange& ex = ThreadExchanges().comment;
        ex = {};
        ex.tag = "P.ONE";
        ex.commentFile = "/c/P.ONE.txt";
        ex.oldText = "abc";
        ex.userName = "anna";
        ex.editAllowed = c.editAllowed;
        ex.appendMode = c.mode;
        ex.owner = Owner_ListView;
        ex.alarmHandle = 5;
        auto* d = new AlarmCommentDialog(ex);
        d->Show();
        EXPECT_EQ(d->windowTitle(), "P.ONE") << c.name;
        EXPECT_EQ(d->TextBox()->toPlainText(), QString(c.shown)) << c.name;
        EXPECT_EQ(d->TextBox()->isReadOnly(), !c.editAllowed) << c.name;
        EXPECT_EQ(d->ConfirmButton()->isEnabled(), c.editAllowed) << c.name;
        // Once the dialog has shown, the exchange's input is already cleared, which is what lets
        // an abandoned dialog leave nothing to save.
        EXPECT_TRUE(ex.tag.empty()) << "leaving other than by Spara saves nothing";
        if (c.typed != nullptr) QTest::keyClicks(d->TextBox(), c.typed);
        QTest::mouseClick(c.save ? d->ConfirmButton() : d->CancelButton(), Qt::LeftButton);
        EXPECT_TRUE(ex.dialogClosed) << c.name;
        // A save is handed only to the owner named in the exchange, here the list view.
        std::optional<PendingRequest> save = TakeCommentSave(ex, Owner_ListView);
        EXPECT_EQ(save.has_value(), c.sends) << c.name;
        if (save) {
            // Case "mode 0, typed": "abc" plus " more" gives the payload text "abc more" for
            // handle 5.
            EXPECT_EQ(save->payload, SetCommentPayload(5, "P.ONE", "/c/P.ONE.txt", "abc more"));
        }
    }
}

TEST_F(DialogTest, ACommentTooLongForTheServerKeepsTheDialogAndTheText) {
    CommentExchange& ex = ThreadExchanges().comment;
    ex.tag = "T";
    ex.commentFile = "f";
    ex.editAllowed = true;
    ex.owner = Owner_ListView;
    QPointer<AlarmCommentDialog> d = new AlarmCommentDialog(ex);
    d->Show();
    // Lines of 100 bytes on the wire (the line break counts as CR LF), one byte too many.
    const int most = static_cast<int>(MaxCommentBytes("T", "f"));
    QString longText;
    // Each line is 98 characters plus a line break sent as CR LF, so 100 bytes; with most = 1234
    // that is 12 lines of 1200 bytes, then 35 'y', giving 1235 bytes, one over the limit.
    for (int i = 0; i < most / 100; ++i) longText += QString(98, QChar('x')) + '\n';
    longText += QString(most % 100 + 1, QChar('y'));
    d->TextBox()->setPlainText(longText);
    d->ConfirmButton()->click();
    // Runs whatever the refused click queued, so the checks below see the dialog after the refusal
    // has fully run.
    QApplication::processEvents();
    // The QPointer goes null if the dialog deleted itself, so this proves the refusal kept it
    // alive.
    ASSERT_TRUE(d) << "still open";
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(ex.dialogClosed);
    EXPECT_EQ(d->TextBox()->toPlainText(), longText);
    // Dropping one 'y' brings the text to exactly the limit, which must be accepted.
    d->TextBox()->setPlainText(longText.left(longText.size() - 1));
    d->ConfirmButton()->click();
    EXPECT_TRUE(ex.dialogClosed);
    EXPECT_TRUE(TakeCommentSave(ex, Owner_ListView)) << "the longest text that fits is saved";
}

TEST_F(DialogTest, ShortCommentTitleAndLimitSayWhatTheServerKeeps) {
    ShortCommentExchange& ex = ThreadExchanges().shortComment;
    // Handle 9 with the current comment "old"; the last field starts false and is the dialogClosed
    // flag checked below.
    ex = {Owner_ListView, 9, "old", "", false};
    auto* d = new SmallCommentDialog(ex);
    d->Show();
    // The title and the box's maxLength both give the 99 characters the server keeps.
    EXPECT_EQ(d->windowTitle(), "Kort larmkommentar (max 99 tkn)");
    EXPECT_EQ(d->TextBox()->text(), "old");
    EXPECT_EQ(d->TextBox()->maxLength(), 99);
    QTest::keyClicks(d->TextBox(), " and new");
    CloseBox(d);
    // Closing by the close box leaves the text the dialog opened with, not the typed one, and no
    // save.
    EXPECT_EQ(ex.resultText, "old") << "the close box is Avbryt";
    EXPECT_TRUE(ex.dialogClosed);
    EXPECT_FALSE(TakeShortCommentSave(ex, Owner_ListView));

    ex = {Owner_ListView, 9, "old", "", false};
    d = new SmallCommentDialog(ex);
    d->Show();
    d->TextBox()->clear();
    // Return in the emptied one-line box confirms, and an empty short comment is a save like any
    // other.
    QTest::keyClick(d->TextBox(), Qt::Key_Return);
    EXPECT_TRUE(ex.dialogClosed) << "Enter saves";
    std::optional<PendingRequest> save = TakeShortCommentSave(ex, Owner_ListView);
    ASSERT_TRUE(save);
    EXPECT_EQ(save->payload, SetSmallCommentPayload(9, ""));
}

TEST_F(DialogTest, PlaceIsStoredOnCloseAndRestoredButNotWhenMaximised) {
    std::string result;
    auto* d = new DisableCommentDialog(result);
    d->Show();
    d->resize(500, 300);
    d->move(40, 60);
    QApplication::processEvents();
    // The layout: confirm button 100 twips from the right and bottom edges, text box above.
    const int gap = static_cast<int>(std::lround(100 * d->logicalDpiX() / 1440.0));
    // QRect's right() and bottom() are inclusive, hence the + 1 to get the edge.
    EXPECT_EQ(d->ConfirmButton()->geometry().right() + 1, 500 - gap);
    EXPECT_EQ(d->ConfirmButton()->geometry().bottom() + 1, 300 - gap);
    // The text box takes the full width and everything above the buttons' row, less one gap.
    EXPECT_EQ(d->TextBox()->width(), 500);
    EXPECT_EQ(d->TextBox()->height(), d->ConfirmButton()->y() - gap);
    EXPECT_EQ(d->CancelButton()->geometry().right() + 1 + gap, d->ConfirmButton()->x());
    const QRect placed(d->pos(), d->size());
    CloseBox(d);
    // The place is stored under the dialog's place name with the suffixes Top, Left, Height and
    // Width.
    EXPECT_NE(store::GetSetting(store::kClientApplication, "Parameters", "ListView_DisableComment.Width", ""), "");

    d = new DisableCommentDialog(result);
    d->Show();
    EXPECT_EQ(d->pos(), placed.topLeft());
    EXPECT_EQ(d->size(), placed.size());
    // A maximised dialog closes without storing, so the third opening must still get the size
    // stored at the first close.
    d->showMaximized();
    QApplication::processEvents();
    CloseBox(d);

    d = new DisableCommentDialog(result);
    d->Show();
    EXPECT_EQ(d->size(), placed.size()) << "a maximised close stores nothing";
    CloseBox(d);
}

// A ListView against a server played over loopback, with one alarm in its list.
struct ServedListView {
    // The handle of the one alarm the played server sends, used to open its short comment.
    static constexpr int32_t kHandle = 0x01000001;
    QTcpServer server;
    std::unique_ptr<ListView> view = std::make_unique<ListView>();
    QTcpSocket* peer = nullptr;

    bool Start() {
        using namespace alarmcore::testing;
        // Port 0 lets the system choose a free port, which the view is then pointed at.
        if (!server.listen(QHostAddress::LocalHost, 0)) return false;
        view->SetServerAddress("127.0.0.1");
        view->SetServerPort(server.serverPort());
        // The view connects on its own once it has an address and port; the test waits up to five
        // seconds.
        if (!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000)) return false;
        peer = server.nextPendingConnection();
        // The session's opening as the view expects it: welcome with two sources, server info,
        // four file transfers (the first sets the columns Tag and SmallComment), one alarm, then
        // the end of the alarm list.
        const std::string bytes = WelcomeFrame({{"System", "", 0, true, true}, {"Plant", "", 1, true, true}}) +
                                  ServerInfoFrame(1) + FileFrames("[General]\r\nColumns=Tag,SmallComment\r\n") +
                                  FileFrames("") + FileFrames("") + FileFrames("") +
                                  AlarmFrame(SampleAlarm(kHandle, "P1", 1)) + Frame(protocol::PACKET_TYPE_ALARMS_END);
        peer->write(bytes.data(), static_cast<qint64>(bytes.size()));
        // The view is ready when its one alarm is a visible row.
        return QTest::qWaitFor([&] { return view->VisibleRowsInOrder().size() == 1; }, 5000);
    }
    SmallCommentDialog* OpenShortComment() {
        view->Operator().OpenShortComment(kHandle);
        // The dialog is made as a child of the view, so it is found among the view's children;
        // null when none opened.
        return view->findChild<SmallCommentDialog*>();
    }
};

// Two controls on one thread: a short comment opened on the first, the first destroyed with
// its dialog open, then a short comment on the second. The dialog went with its control,
// and so must the thread's "a dialog is open".
TEST_F(DialogTest, AControlDestroyedWithItsDialogOpenLetsTheOtherControlsOpenTheirs) {
    // Each ListView has its own played server, but both run on the test's thread and share its
    // exchanges.
    ServedListView first, second;
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    QPointer<SmallCommentDialog> open = first.OpenShortComment();
    ASSERT_TRUE(open);
    EXPECT_TRUE(ThreadExchanges().dialogOpen);
    // While the first control's dialog is open the thread's flag refuses a dialog to every other
    // control.
    EXPECT_EQ(second.OpenShortComment(), nullptr) << "one dialog at a time";

    // Destroying the view destroys its child dialog while it is still open, which is the abandoned
    // case.
    first.view.reset();
    EXPECT_FALSE(open) << "the dialog went with its control";
    EXPECT_FALSE(ThreadExchanges().dialogOpen);
    // The owner is cleared so the second view's tick cannot pick up the abandoned comment as its
    // own.
    EXPECT_EQ(ThreadExchanges().shortComment.owner, Owner_None) << "abandoned: no other ListView saves it";

    SmallCommentDialog* next = second.OpenShortComment();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->isVisible());
    QTest::keyClicks(next->TextBox(), "ny");
    QTest::mouseClick(next->ConfirmButton(), Qt::LeftButton);
    EXPECT_FALSE(ThreadExchanges().dialogOpen);
    // The new dialog works normally: its confirm clears the flag again and leaves the typed text
    // as the result.
    EXPECT_EQ(ThreadExchanges().shortComment.resultText, "ny");
}

}  // namespace

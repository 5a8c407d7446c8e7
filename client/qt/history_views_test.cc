/*
 * Tests the history and statistics views from the table model up to a whole ListView. The first
 * tests drive ViewTableModel and the free-selection dialog directly. The rest play the server over
 * loopback: the test writes framed answers to the socket the view connected to and reads back the
 * requests it sent. Every test goes through the user-interface thread, waiting on events with
 * QTest::qWaitFor rather than sleeping.
 */
#include "client/qt/history_dialog.h"
#include "client/qt/history_views.h"
#include "client/qt/view_table_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

#include "client/core/alarm_model.h"
#include "client/core/alarm_session.h"
#include "client/core/testing/server_packets.h"
#include "client/qt/list_commands.h"
#include "client/qt/list_view.h"
#include "platform/clock.h"
#include "tests/support/qt_app.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace alarmcore;
using namespace alarmqt;

class HistoryQtTest : public ::testing::Test {
protected:
    // Each test starts with a Qt application and with ThreadExchanges emptied, so nothing an
    // earlier test left there is seen.
    void SetUp() override {
        testing_support::EnsureQtApp();
        ThreadExchanges() = {};
    }
    testing_support::TempFolder folder;
    // Points the XDG configuration home at the test's temporary folder, so configuration read or
    // written there stays inside the test.
    testing_support::ScopedEnv home{"XDG_CONFIG_HOME", folder.Path()};
};

// History columns Icon, Reason and Tag give a model of four columns, the last being the whole
// comment. The style for the active, unacknowledged state sets only the red parts, so its
// background is (200, 0, 0).
TEST_F(HistoryQtTest, TheModelShowsEventPicturesColoursAndAlignments) {
    SettingsTexts texts;
    texts.text[SettingsTexts::kBase] =
        "[General]\r\nHistoryColumns=Icon,Reason,Tag\r\nStatisticsColumns=Tag,TotalEvents\r\n"
        "[State_ActiveUnAcked]\r\nColorBgRed=200\r\nColorFgRed=255\r\n";
    AlarmModel model(texts);
    StateStyles styles;
    auto lookup = [&texts](std::string_view s, std::string_view k, std::string_view d) { return texts.Get(s, k, d); };
    // Both the alarm model and the styles read the same settings text through the lookup lambda.
    styles.Load(lookup, 20, "");
    protocol::ObjectBlock b;
    b.Handle = 0x01000001;
    b.Tag = "P1";
    bool added = false;
    // The history and statistics lists only keep records whose handle the alarm model knows, so
    // the alarm is added first.
    model.ApplyFullRecord(b, added);

    ViewList history(ViewKind::History);
    history.SetColumns(BuildViewColumns(ViewKind::History, lookup));
    ViewTableModel historyModel(history);
    // The tester checks the model's consistency on every change and stops the test at the first
    // violation.
    QAbstractItemModelTester tester(&historyModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A kind-1 record with a two-line comment; the second record has kind 9 and no comment.
    ASSERT_TRUE(history.AddHistory({0x01000001, 1700000000, 0, 1, "", "a\r\nb"}, model, styles));
    ASSERT_TRUE(history.AddHistory({0x01000001, 1700000000, 0, 9, "", ""}, model, styles));
    // Rows added to the core list reach the model only through Reset, so the counts are checked
    // after it.
    historyModel.Reset();
    ASSERT_EQ(historyModel.rowCount(), 2);
    ASSERT_EQ(historyModel.columnCount(), 4) << "three columns and the hidden whole comment";
    EXPECT_FALSE(historyModel.data(historyModel.index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(historyModel.data(historyModel.index(0, 0), Qt::DisplayRole).isValid()) << "the picture, not the number";
    EXPECT_FALSE(historyModel.data(historyModel.index(0, 0), Qt::BackgroundRole).isValid()) << "the icon cell keeps its colours";
    EXPECT_EQ(historyModel.data(historyModel.index(0, 1), Qt::BackgroundRole).value<QColor>(), QColor(200, 0, 0));
    EXPECT_EQ(historyModel.data(historyModel.index(0, 1), Qt::DisplayRole).toString(), "Uppstod");
    // The hidden comment column keeps the raw line break; the comment box shows it with "\n" only.
    EXPECT_EQ(historyModel.data(historyModel.index(0, 3), Qt::DisplayRole).toString(), "a\r\nb");
    EXPECT_EQ(historyModel.data(historyModel.index(1, 0), Qt::DisplayRole).toString(), "9") << "a kind without a picture";
    EXPECT_FALSE(historyModel.data(historyModel.index(1, 1), Qt::BackgroundRole).isValid()) << "default colours";

    ViewList stats(ViewKind::Statistics);
    stats.SetColumns(BuildViewColumns(ViewKind::Statistics, lookup));
    ViewTableModel statsModel(stats);
    QAbstractItemModelTester statsTester(&statsModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
    protocol::AlarmStatistics s;
    s.handle = 0x01000001;
    s.total = 654321;
    // The total 654321 is shown whole, right-aligned, and sorts as a number through SortRole
    // rather than as text.
    ASSERT_TRUE(stats.AddStatistics(s, 0, model));
    statsModel.Reset();
    EXPECT_EQ(statsModel.data(statsModel.index(0, 1), Qt::DisplayRole).toString(), "654321");
    EXPECT_EQ(statsModel.data(statsModel.index(0, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(statsModel.data(statsModel.index(0, 1), ViewTableModel::SortRole).toLongLong(), 654321);
    EXPECT_EQ(statsModel.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Tag");
}

// Three sources are offered and the second is preselected; with a single source that one is
// chosen.
TEST_F(HistoryQtTest, TheDialogPreselectsTheSecondSourceAndHandsOverWholeDays) {
    FreeSelection selection;
    OpenFreeSelection(selection, "");
    QPointer<HistoryFreeDialog> d = new HistoryFreeDialog(selection, {{"System", 0}, {"Plant", 1}, {"Mill", 2}});
    d->Show();
    EXPECT_EQ(d->windowTitle(), "Larmhistorik");
    EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(d->TagBox()->text(), "*");
    EXPECT_EQ(d->SourceBox()->currentText(), "Plant");
    EXPECT_EQ(d->FromBox()->date(), QDate::currentDate());
    ASSERT_TRUE(d->ConfirmButton()->isEnabled());
    d->TagBox()->setText("P*");
    // The two chosen days are handed over as one span of 172799 seconds, from the start of the
    // first day to the last second of the second.
    d->FromBox()->setDate(QDate(2026, 3, 28));
    d->ToBox()->setDate(QDate(2026, 3, 29));
    d->ConfirmButton()->click();
    QApplication::processEvents();
    // QPointer turns null if the dialog deleted itself, so either outcome counts as closed.
    EXPECT_TRUE(d.isNull() || !d->isVisible());
    // The request is taken out of the selection once; a second take would find nothing.
    std::optional<protocol::HistoryRequest> q = TakeFreeSelectionRequest(selection);
    ASSERT_TRUE(q.has_value());
    // The pattern "P*" arrives as "P", without its star, and the second source gives 1.
    EXPECT_EQ(*q, (protocol::HistoryRequest{1, -1, "P", "", -1, 1774656000, 1774828799}));

    // "Avbryt" sends nothing.
    OpenFreeSelection(selection, "P1");
    // Reopening with a tag starts a new selection; the old dialog is left to close itself.
    d = new HistoryFreeDialog(selection, {{"System", 0}});
    d->Show();
    EXPECT_EQ(d->SourceBox()->currentText(), "System") << "the only source";
    d->CancelButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(TakeFreeSelectionRequest(selection).has_value());
}

// Without any source the confirm button is disabled, and accept() called directly still leaves the
// dialog open.
TEST_F(HistoryQtTest, WithoutASourceThereIsNothingToFetch) {
    FreeSelection selection;
    OpenFreeSelection(selection, "");
    QPointer<HistoryFreeDialog> d = new HistoryFreeDialog(selection, {});
    d->Show();
    EXPECT_FALSE(d->ConfirmButton()->isEnabled());
    d->accept();  // Enter, past the disabled button
    QApplication::processEvents();
    ASSERT_FALSE(d.isNull());
    EXPECT_TRUE(d->isVisible()) << "the dialog stays until Avbryt";
    d->reject();
    QApplication::processEvents();
    EXPECT_FALSE(TakeFreeSelectionRequest(selection).has_value());
}

// A ListView against a server played by the test over loopback: what it asks for, what it
// shows, and that the wait cursor goes with the session.
class HistoryOverServerTest : public HistoryQtTest {
protected:
    // The handles of the two alarms the server sends in SetUp.
    static constexpr int32_t kH1 = 0x01000001, kH2 = 0x01000002;

    // Listens on port 0 so the system picks a free one, then lets the view connect on its own. It
    // feeds the view a welcome with two sources, the settings file, three empty files and two
    // alarms. It waits until both rows show.
    void SetUp() override {
        HistoryQtTest::SetUp();
        m_server = std::make_unique<QTcpServer>();
        m_view = std::make_unique<ListView>();
        ASSERT_TRUE(m_server->listen(QHostAddress::LocalHost, 0));
        m_view->SetServerAddress("127.0.0.1");
        m_view->SetServerPort(m_server->serverPort());
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_server->hasPendingConnections(); }, 5000));
        m_peer = m_server->nextPendingConnection();
        ASSERT_NE(m_peer, nullptr);
        using namespace alarmcore::testing;
        const std::string settings =
            "[General]\r\nColumns=Tag\r\nHistoryColumns=Reason,Tag,UserName\r\nStatisticsColumns=Tag,PeriodEvents\r\n";
        Write(WelcomeFrame({{"System", "", 0, true, true}, {"Plant", "", 1, true, true}}) + ServerInfoFrame(1) +
              FileFrames(settings) + FileFrames("") + FileFrames("") + FileFrames("") +
              AlarmFrame(SampleAlarm(kH1, "P1", 1)) + AlarmFrame(SampleAlarm(kH2, "P2", 1)) +
              Frame(protocol::PACKET_TYPE_ALARMS_END));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->VisibleRowsInOrder().size() == 2; }, 5000));
        // With type 0 and count 0 this only drains what the view sent while connecting, so later
        // calls see only new packets.
        Received();
    }

    void Write(const std::string& bytes) {
        m_peer->write(bytes.data(), static_cast<qint64>(bytes.size()));
        m_peer->flush();
    }
    // The packets the control sent since the last call, waiting until `count` of `type` came.
    std::vector<alarmcore::testing::SentPacket> Received(uint32_t type = 0, size_t count = 0) {
        // Counts over the whole buffer on every poll, since a packet may arrive over several
        // reads.
        auto matching = [&] {
            size_t n = 0;
            for (const auto& p : alarmcore::testing::SplitFrames(m_bytes)) n += p.type == type;
            return n;
        };
        (void)QTest::qWaitFor([&] {  // the caller checks what came
            m_bytes += m_peer->readAll().toStdString();
            return matching() >= count;
        }, 5000);
        std::vector<alarmcore::testing::SentPacket> out;
        for (auto& p : alarmcore::testing::SplitFrames(m_bytes))
            if (p.type == type) out.push_back(std::move(p));
        // Clearing the buffer also drops packets of other types, so each call must ask for the
        // type it expects next.
        m_bytes.clear();
        return out;
    }

    // Asks for the statistics of one alarm from its pop-up menu and answers with a count in
    // the current hour; true once the statistics show.
    bool ShowStatisticsOf(int32_t handle, int32_t count) {
        using alarmcore::testing::Frame;
        m_view->SelectHandles({handle});
        // The first period entry of the statistics menu; one selected row gives one request.
        m_view->Command(Menu_PopupAlarm_Statistics + 0)->trigger();
        if (Received(protocol::PACKET_TYPE_GET_STATISTICS, 1).size() != 1u) return false;
        protocol::AlarmStatistics s;
        s.handle = handle;
        // Only the first hour's count is set, so the period's sum equals `count`.
        s.hours[0] = count;
        Write(Frame(protocol::PACKET_TYPE_STATISTICS, protocol::EncodeStatistics(s)) +
              Frame(protocol::PACKET_TYPE_STATISTICS_END));
        return QTest::qWaitFor([&] { return m_view->History().Shown() == HistoryViews::Showing::Statistics; }, 5000);
    }

    // Made in SetUp, once the test's QApplication exists.
    std::unique_ptr<QTcpServer> m_server;
    std::unique_ptr<ListView> m_view;
    QTcpSocket* m_peer = nullptr;
    std::string m_bytes;
};

TEST_F(HistoryOverServerTest, OneRequestPerSelectedRowAndTheAnswersTogether) {
    using alarmcore::testing::Frame;
    m_view->SelectHandles({kH1, kH2});
    // The second history period entry with two rows selected gives two GET_HISTORY requests, one
    // per handle.
    m_view->Command(Menu_PopupAlarm_Historys + 1)->trigger();
    std::vector<alarmcore::testing::SentPacket> asked = Received(protocol::PACKET_TYPE_GET_HISTORY, 2);
    ASSERT_EQ(asked.size(), 2u);
    protocol::HistoryRequest q;
    ASSERT_TRUE(protocol::DecodeHistoryRequest(reinterpret_cast<const uint8_t*>(asked[1].payload.data()),
                                               asked[1].payload.size(), q));
    EXPECT_EQ(q.handle, kH2);
    // `from` lies a week before the local wall-clock time, within five seconds of slack, and `to`
    // is 0.
    EXPECT_NEAR(q.from, platform::clock::LocalNow() - 7 * 86400, 5) << "a week back, on the wall clock";
    EXPECT_EQ(q.to, 0);

    // Each request is answered by records and its own HISTORY_END. The second answer also carries
    // a record for handle 0x01000077, which no alarm has, so it is dropped.
    Write(Frame(protocol::PACKET_TYPE_HISTORY, protocol::EncodeHistoryRecord({kH1, 1700000000, 0, 1, "", "two\r\nlines"})) +
          Frame(protocol::PACKET_TYPE_HISTORY_END) +
          Frame(protocol::PACKET_TYPE_HISTORY, protocol::EncodeHistoryRecord({kH2, 1700000100, 0, 2, "anna", ""})) +
          Frame(protocol::PACKET_TYPE_HISTORY, protocol::EncodeHistoryRecord({0x01000077, 1700000100, 0, 2, "", ""})) +
          Frame(protocol::PACKET_TYPE_HISTORY_END));
    // The panel shows the count only once both answers ended: two records kept out of three sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->PanelText(2) == QString::fromUtf8("Historik (2 händelser)"); }, 5000))
        << m_view->PanelText(2).toStdString();
    HistoryViews& views = m_view->History();
    EXPECT_EQ(views.Shown(), HistoryViews::Showing::History);
    ASSERT_EQ(views.RowsInOrder(HistoryViews::Showing::History).size(), 2u) << "the unknown alarm's record is dropped";
    // Row 0 in display order is kH1's record; selecting it fills the comment box.
    views.HistoryGrid()->selectRow(0);
    EXPECT_EQ(views.CommentBox()->toPlainText(), "two\nlines");

    // A view command goes back to the alarm list.
    m_view->ShowView(Cmd_ViewAlarms);
    EXPECT_EQ(views.Shown(), HistoryViews::Showing::Alarms);
    EXPECT_EQ(m_view->PanelText(2), "");

    // Statistics of one alarm: the period's sum, whole.
    ASSERT_TRUE(ShowStatisticsOf(kH1, 123456));
    // The count 123456 appears in full in the list's second cell, and the panel counts one tag.
    EXPECT_EQ(views.StatisticsList().Rows().at(0).cells.at(1), "123456");
    EXPECT_EQ(m_view->PanelText(2), "Statistik (1 taggar)");
}

TEST_F(HistoryOverServerTest, TheWaitCursorGoesWhenTheSessionDoes) {
    // A tree request sends one GET_HISTORY and puts up the wait cursor until its answer ends.
    m_view->History().ShowTreeHistory("P", 3);
    std::vector<alarmcore::testing::SentPacket> asked = Received(protocol::PACKET_TYPE_GET_HISTORY, 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(m_view->History().WaitCursorShown());
    EXPECT_EQ(m_view->cursor().shape(), Qt::WaitCursor);
    // The server goes before it answers: no end packet will ever come.
    m_peer->abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_view->History().WaitCursorShown(); }, 5000));
    EXPECT_NE(m_view->cursor().shape(), Qt::WaitCursor);
}

// Printing prints the list that is showing: the alarm list, or the history or statistics in
// its place, in the order shown, without the grid's hidden columns.
TEST_F(HistoryOverServerTest, PrintingPrintsTheListThatIsShowing) {
    using alarmcore::testing::Frame;
    // Collects every printed row so they can be compared with the grid's columns and the core
    // list's order.
    auto printed = [&] {
        ListView::PrintContent content = m_view->ContentToPrint();
        std::vector<std::vector<QString>> rows;
        for (size_t i = 0; i < content.rows; ++i) rows.push_back(content.row(i));
        return std::make_pair(content, rows);
    };
    auto [alarms, alarmRows] = printed();
    EXPECT_EQ(alarms.title, "SCADA Alarm List");
    ASSERT_EQ(alarmRows.size(), 2u);
    EXPECT_EQ(alarmRows[0], std::vector<QString>{"P1"});

    m_view->SelectHandles({kH1, kH2});
    // The answers arrive with kH2's record first, so the printed order follows the grid, not the
    // arrival order.
    m_view->Command(Menu_PopupAlarm_Historys + 1)->trigger();
    ASSERT_EQ(Received(protocol::PACKET_TYPE_GET_HISTORY, 2).size(), 2u);
    Write(Frame(protocol::PACKET_TYPE_HISTORY, protocol::EncodeHistoryRecord({kH2, 1700000100, 0, 2, "anna", ""})) +
          Frame(protocol::PACKET_TYPE_HISTORY_END) +
          Frame(protocol::PACKET_TYPE_HISTORY, protocol::EncodeHistoryRecord({kH1, 1700000000, 0, 1, "", "a comment"})) +
          Frame(protocol::PACKET_TYPE_HISTORY_END));
    HistoryViews& views = m_view->History();
    ASSERT_TRUE(QTest::qWaitFor([&] { return views.Shown() == HistoryViews::Showing::History; }, 5000));
    auto [history, historyRows] = printed();
    EXPECT_EQ(history.title, "SCADA Alarm List");
    const alarmcore::ViewList& list = views.HistoryList();
    std::vector<QString> captions;
    // Only columns the grid shows are expected as captions, which drops the hidden comment column.
    for (size_t c = 0; c < list.Columns().size(); ++c) {
        if (!views.HistoryGrid()->isColumnHidden(static_cast<int>(c))) captions.push_back(QString::fromStdString(list.Columns()[c].caption));
    }
    EXPECT_EQ(history.captions, captions);
    EXPECT_LT(captions.size(), list.Columns().size()) << "the hidden comment column is not printed";
    ASSERT_EQ(historyRows.size(), 2u);
    // Printing to a PDF in the temporary folder checks the whole print path; a real PDF file
    // starts with "%PDF".
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = QString::fromStdString(folder / "history.pdf");
    printer.setOutputFileName(pdf);
    m_view->PrintTo(&printer);
    QFile printedFile(pdf);
    ASSERT_TRUE(printedFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(printedFile.readAll().startsWith("%PDF"));
    // The printed rows must follow RowsInOrder, the grid's display order, not the core list's
    // index order.
    std::vector<size_t> order = views.RowsInOrder(HistoryViews::Showing::History);
    for (size_t i = 0; i < order.size(); ++i) {
        ASSERT_EQ(historyRows[i].size(), captions.size());
        EXPECT_EQ(historyRows[i][1], QString::fromStdString(list.Row(order[i])->cells[1])) << "row " << i;
    }

    ASSERT_TRUE(ShowStatisticsOf(kH1, 42));
    auto [statistics, statisticsRows] = printed();
    // The printed count keeps the leading spaces of the shown cell, "   42", rather than the bare
    // number.
    EXPECT_EQ(statisticsRows, (std::vector<std::vector<QString>>{{"P1", "   42"}})) << "the count as shown";
}

}  // namespace

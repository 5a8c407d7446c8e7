#include "client/qt/history_dialog.h"
#include "client/qt/view_table_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "client/core/alarm_model.h"
#include "platform/clock.h"
#include "tests/support/qt_app.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace alarmcore;
using namespace alarmqt;

class HistoryQtTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::EnsureQtApp();
        ThreadExchanges() = {};
    }
    testing_support::TempFolder folder;
    testing_support::ScopedEnv home{"XDG_CONFIG_HOME", folder.Path()};
};

TEST_F(HistoryQtTest, TheModelShowsEventPicturesColoursAndAlignments) {
    SettingsTexts texts;
    texts.text[SettingsTexts::kBase] =
        "[General]\r\nHistoryColumns=Icon,Reason,Tag\r\nStatisticsColumns=Tag,TotalEvents\r\n"
        "[State_ActiveUnAcked]\r\nColorBgRed=200\r\nColorFgRed=255\r\n";
    AlarmModel model(texts);
    StateStyles styles;
    auto lookup = [&texts](std::string_view s, std::string_view k, std::string_view d) { return texts.Get(s, k, d); };
    styles.Load(lookup, 20, "");
    protocol::ObjectBlock b;
    b.Handle = 0x01000001;
    b.Tag = "P1";
    bool added = false;
    model.ApplyFullRecord(b, added);

    ViewList history(ViewKind::History);
    history.SetColumns(BuildViewColumns(ViewKind::History, lookup));
    ViewTableModel historyModel(history);
    QAbstractItemModelTester tester(&historyModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(history.AddHistory({0x01000001, 1700000000, 0, 1, "", "a\r\nb"}, model, styles));
    ASSERT_TRUE(history.AddHistory({0x01000001, 1700000000, 0, 9, "", ""}, model, styles));
    historyModel.Reset();
    ASSERT_EQ(historyModel.rowCount(), 2);
    ASSERT_EQ(historyModel.columnCount(), 4) << "three columns and the hidden whole comment";
    EXPECT_FALSE(historyModel.data(historyModel.index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(historyModel.data(historyModel.index(0, 0), Qt::DisplayRole).isValid()) << "the picture, not the number";
    EXPECT_FALSE(historyModel.data(historyModel.index(0, 0), Qt::BackgroundRole).isValid()) << "the icon cell keeps its colours";
    EXPECT_EQ(historyModel.data(historyModel.index(0, 1), Qt::BackgroundRole).value<QColor>(), QColor(200, 0, 0));
    EXPECT_EQ(historyModel.data(historyModel.index(0, 1), Qt::DisplayRole).toString(), "Uppstod");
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
    ASSERT_TRUE(stats.AddStatistics(s, 0, model));
    statsModel.Reset();
    EXPECT_EQ(statsModel.data(statsModel.index(0, 1), Qt::DisplayRole).toString(), "654321");
    EXPECT_EQ(statsModel.data(statsModel.index(0, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(statsModel.data(statsModel.index(0, 1), ViewTableModel::SortRole).toLongLong(), 654321);
    EXPECT_EQ(statsModel.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Tag");
}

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
    d->FromBox()->setDate(QDate(2026, 3, 28));
    d->ToBox()->setDate(QDate(2026, 3, 29));
    d->ConfirmButton()->click();
    QApplication::processEvents();
    EXPECT_TRUE(d.isNull() || !d->isVisible());
    std::optional<protocol::HistoryRequest> q = TakeFreeSelectionRequest(selection);
    ASSERT_TRUE(q.has_value());
    EXPECT_EQ(*q, (protocol::HistoryRequest{1, -1, "P", "", -1, 1774656000, 1774828799}));

    // "Avbryt" sends nothing.
    OpenFreeSelection(selection, "P1");
    d = new HistoryFreeDialog(selection, {{"System", 0}});
    d->Show();
    EXPECT_EQ(d->SourceBox()->currentText(), "System") << "the only source";
    d->CancelButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(TakeFreeSelectionRequest(selection).has_value());
}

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

}  // namespace

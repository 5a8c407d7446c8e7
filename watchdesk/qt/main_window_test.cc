/*
 * Drives a real MainWindow against a fake alarm control, relay port, sound player and clock. Each
 * test writes a Watchdesk.ini into a temporary folder, calls Start, and checks menus, window
 * flags, placement and closing through Qt's test helpers. Modal boxes are answered by BoxAnswer,
 * so a test can call close() or Start() even while they block in a box. Timing tests move the fake
 * clock and then wait for the window's real timers to notice.
 */
#include "watchdesk/qt/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"
#include "tests/support/watchdesk_fakes.h"

namespace watchdesk {
namespace {

using testing_support::BasicFakeAlarmControl;

using FakeView = BasicFakeAlarmControl<AlarmView>;

// Answers the next modal message box with a button, and tells what it said.
class BoxAnswer {
public:
    // Polls every 10 ms because the code under test opens the box and blocks in it; the poll keeps
    // running inside that box's event loop. The object must therefore exist before the call that
    // opens the box.
    explicit BoxAnswer(QMessageBox::StandardButton button) {
        QObject::connect(&poll_, &QTimer::timeout, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // No modal box yet, so keep polling; if none ever comes, the timer runs until this
            // object is destroyed.
            if (box == nullptr) return;
            text = box->text();
            title = box->windowTitle();
            // Stopped before the click, so a later box is not answered by this same object too.
            poll_.stop();
            box->button(button)->click();
        });
        poll_.start(10);
    }
    QString text, title;

private:
    // Owned by the object, so leaving its scope ends any poll that is still running.
    QTimer poll_;
};

class MainWindowTest : public ::testing::Test {
protected:
    // The ini is written before Start so that Start reads it from the folder passed as the
    // program's folder, unless an /IniFile argument names another file.
    bool Start(const std::string& ini, std::vector<std::string> arguments = {}) {
        testing_support::WriteFile(folder_ / "Watchdesk.ini", ini);
        return window_.Start({std::move(arguments), folder_.Path(), {"anna", "users"}});
    }
    // Ctrl+F9 and modal boxes need an active window, so tests that press keys or close the window
    // show it through this.
    void ShowActive() {
        window_.ShowAtStart();
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    testing_support::TempFolder folder_;
    // Made with new because the window takes it as its central widget and owns it; the window is
    // declared after the devices, so it is built after them and destroyed before them.
    FakeView* view_ = new FakeView;
    testing_support::FakeRelayPort relay_;
    testing_support::FakeSoundPlayer player_;
    testing_support::FakeClock clock_;
    MainWindow window_{view_, {relay_, player_, clock_}};
};

// Before Start the three menus exist but are hidden, and the switch-off items stay disabled until
// an alarm.
TEST_F(MainWindowTest, MenusStartHiddenAndDisabled) {
    EXPECT_EQ(window_.centralWidget(), view_);
    EXPECT_EQ(window_.windowTitle(), "SCADA Klaxora Client");
    EXPECT_FALSE(window_.signalMenu()->menuAction()->isVisible());
    EXPECT_FALSE(window_.categoriesMenu()->menuAction()->isVisible());
    EXPECT_FALSE(window_.macrolMenu()->menuAction()->isVisible());
    EXPECT_EQ(window_.signalMenu()->title(), "&Signal");
    EXPECT_EQ(window_.soundOffAction()->text(), "Stäng av &ljud");
    EXPECT_EQ(window_.relayOffAction()->text(), "Stäng av &signalrelä");
    EXPECT_EQ(window_.categoriesMenu()->title(), "&Signalkategorier");
    EXPECT_EQ(window_.soundAndRelayOffAction()->text(), "Stäng &av ljud och signalrelä");
    EXPECT_EQ(window_.soundAndRelayOffAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F9));
    for (QAction* a : {window_.soundOffAction(), window_.relayOffAction(), window_.soundAndRelayOffAction()}) {
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    }
}

TEST_F(MainWindowTest, StartBuildsTheMenusFromTheSettings) {
    // The expected title below shows that the caption reads this control property as its component
    // version.
    view_->properties[{-1, 110}] = "3.0.16";
    ASSERT_TRUE(Start(
        "[General]\nRelayCategory=*\nRelayCOMPort=1\nRelayDelay=0\n"
        "[Sound_1]\nSoundBehaviour=2\nSoundMenuCaption=Ljud f\xC3\xB6r larm\n"
        "[Sound_2]\nSoundBehaviour=3\nSoundMenuCaption=Siren\nSoundMenuChecked=0\n"
        "[MacrolMenu]\nMenuCaption=&Kommandon\nStarta=Run(1)\nStoppa=Run(2)\n"));
    // The user comes from the start input, the version suffix from the control's property.
    EXPECT_EQ(window_.windowTitle(), QString("SCADA Klaxora Client (anna) - version ") + KLAXORA_VERSION +
                                         " (komponentversion 3.0.16)");
    EXPECT_TRUE(window_.signalMenu()->menuAction()->isVisible());
    EXPECT_TRUE(window_.categoriesMenu()->menuAction()->isVisible());
    // Each Sound_ section gives one checkable item; SoundMenuChecked=0 leaves the second
    // unchecked, and without the key an item starts checked.
    QList<QAction*> categories = window_.categoriesMenu()->actions();
    ASSERT_EQ(categories.size(), 2);
    EXPECT_EQ(categories[0]->text(), "Ljud för larm");
    EXPECT_TRUE(categories[0]->isCheckable() && categories[0]->isChecked());
    EXPECT_FALSE(categories[1]->isChecked());
    // The trigger both toggles the check and writes it into the core's settings; index 1 is the
    // second sound.
    categories[1]->trigger();
    EXPECT_TRUE(categories[1]->isChecked());
    EXPECT_TRUE(window_.core().settings().sounds[1].menuChecked);

    EXPECT_TRUE(window_.macrolMenu()->menuAction()->isVisible());
    EXPECT_EQ(window_.macrolMenu()->title(), "&Kommandon");
    ASSERT_EQ(window_.macrolMenu()->actions().size(), 2);
    // Every key in MacrolMenu except MenuCaption becomes an item, and triggering one puts
    // ExecuteMacrol= and its value to the control.
    window_.macrolMenu()->actions()[1]->trigger();
    EXPECT_EQ(view_->puts.back(), "ExecuteMacrol=Run(2)");
}

TEST_F(MainWindowTest, AnAlarmEnablesTheItemsAndCtrlF9SwitchesOff) {
    // RelayCOMPort=2 becomes /dev/ttyS1, as asserted below; category 5 matches both RelayCategory
    // and the sound's SoundCategory.
    ASSERT_TRUE(Start("[General]\nRelayCategory=5\nRelayCOMPort=2\nRelayDelay=0\n"
                      "[Sound_1]\nSoundBehaviour=3\nSoundCategory=5\nSoundFile=a.wav\n"));
    ShowActive();
    view_->SetAlarm(9, 1, 5);
    emit view_->AlarmStateChange(9);
    EXPECT_TRUE(relay_.on);
    EXPECT_EQ(relay_.device, "/dev/ttyS1");
    EXPECT_EQ(player_.loads, std::vector<std::string>{folder_ / "Sound/a.wav"});
    EXPECT_TRUE(window_.soundOffAction()->isEnabled());
    EXPECT_TRUE(window_.relayOffAction()->isEnabled());
    EXPECT_TRUE(window_.soundAndRelayOffAction()->isEnabled());

    // Ctrl+F9 reaches the switch-off-both action only because the window is active; relay and
    // sound go off and all three items are disabled again.
    QTest::keyClick(&window_, Qt::Key_F9, Qt::ControlModifier);
    EXPECT_FALSE(relay_.on);
    EXPECT_EQ(window_.core().soundState(), SoundSignal::State::Idle);
    EXPECT_FALSE(window_.soundOffAction()->isEnabled());
    EXPECT_FALSE(window_.relayOffAction()->isEnabled());
    EXPECT_FALSE(window_.soundAndRelayOffAction()->isEnabled());
}

TEST_F(MainWindowTest, TheTimersTakeTheRelayOffWhenItsTimeIsOver) {
    // RelayDelay=2000 is measured on the fake clock, while the timers that check it tick in real
    // time.
    ASSERT_TRUE(Start("[General]\nRelayCategory=*\nRelayCOMPort=1\nRelayDelay=2000\n"));
    view_->SetAlarm(3, 1, 0);
    emit view_->AlarmStateChange(3);
    ASSERT_TRUE(relay_.on);
    // Real time passes but the fake clock stands still, so no tick finds the time over.
    QTest::qWait(600);  // a tick or more, and the time is not over
    EXPECT_TRUE(relay_.on);
    clock_.Advance(2000);
    // Once the clock has moved 2000 ms, the next tick within 2 s of real time must switch the
    // relay off.
    QTRY_VERIFY_WITH_TIMEOUT(!relay_.on, 2000);
    EXPECT_FALSE(window_.relayOffAction()->isEnabled());  // it went off by itself
}

TEST_F(MainWindowTest, WithoutATrayAMinimizedWindowStaysOnTheDesktop) {
    // Qt's offscreen platform has no system tray, so the tests below only cover the case without
    // one.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());  // offscreen has none
    ASSERT_TRUE(Start(""));
    ShowActive();
    // Without a tray a minimized window must not hide, or nothing would be left to bring it back.
    window_.showMinimized();
    QTest::qWait(50);
    EXPECT_TRUE(window_.isVisible());
}

TEST_F(MainWindowTest, StartingMinimizedWithoutATrayShowsTheWindowMinimized) {
    // /StartMinimized with no tray falls back to showing the window minimized.
    ASSERT_TRUE(Start("", {"/StartMinimized"}));
    window_.ShowAtStart();
    QTest::qWait(50);
    EXPECT_TRUE(window_.isVisible());
    EXPECT_TRUE(window_.windowState() & Qt::WindowMinimized);
}

TEST_F(MainWindowTest, WindowPlaceInPixels) {
    // Top and left place the outer frame, while width and height give the inner size, both in
    // pixels.
    ASSERT_TRUE(Start("[General]\nWindowTop=50\nWindowLeft=60\nWindowHeight=300\nWindowWidth=500\n"));
    window_.ShowAtStart();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    EXPECT_EQ(window_.frameGeometry().topLeft(), QPoint(60, 50));
    EXPECT_EQ(window_.size(), QSize(500, 300));
}

TEST_F(MainWindowTest, ClosingAsksAndNoKeepsTheWindow) {
    ASSERT_TRUE(Start(""));
    ShowActive();
    QSignalSpy closed(&window_, &MainWindow::Closed);
    {
        // Scoped so that this poller is gone before the Yes answer below starts its own.
        BoxAnswer no(QMessageBox::No);
        // close() returns false because the No answer leaves the close event ignored.
        EXPECT_FALSE(window_.close());
        EXPECT_EQ(no.text, "Är du säker på att du vill avsluta? Inga larm från SCADA kommer längre presenteras!");
    }
    EXPECT_TRUE(window_.isVisible());
    EXPECT_EQ(closed.count(), 0);
    BoxAnswer yes(QMessageBox::Yes);
    EXPECT_TRUE(window_.close());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MainWindowTest, PreventClosingRefusesAllButTheSessionsEnd) {
    // PreventClosing also takes the close button off the frame.
    ASSERT_TRUE(Start("[General]\nPreventClosing=1\n"));
    EXPECT_FALSE(window_.windowFlags() & Qt::WindowCloseButtonHint);
    ShowActive();
    QSignalSpy closed(&window_, &MainWindow::Closed);
    // Refused at once, without any question.
    EXPECT_FALSE(window_.close());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // not even a question
    EXPECT_TRUE(window_.isVisible());
    // EndSession closes even under PreventClosing and still emits Closed once.
    window_.EndSession();  // SIGTERM, log-out, shutdown
    EXPECT_FALSE(window_.isVisible());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MainWindowTest, PreventSizingTakesAwayTheSizeButtons) {
    // The minimize and maximize buttons go but close stays; once the window is shown, its minimum
    // and maximum size are equal.
    ASSERT_TRUE(Start("[General]\nPreventSizing=1\n"));
    EXPECT_FALSE(window_.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window_.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window_.windowFlags() & Qt::WindowCloseButtonHint);
    window_.ShowAtStart();
    EXPECT_EQ(window_.minimumSize(), window_.maximumSize());
}

TEST_F(MainWindowTest, AMissingIniFileIsReportedAndEndsTheStart) {
    // Created before Start, because Start blocks in the error box.
    BoxAnswer ok(QMessageBox::Ok);
    std::string missing = folder_ / "x.ini";
    // A named ini that does not exist is reported, and Start returns false.
    EXPECT_FALSE(Start("", {"/IniFile:" + missing}));
    EXPECT_EQ(ok.text, QString::fromStdString("Ini-file '" + missing + "' does not exist!"));
    EXPECT_EQ(ok.title, "Watchdesk");
}

TEST_F(MainWindowTest, TheTrayMenuShowsTheWindowAndSwitchesOff) {
    ASSERT_TRUE(Start(""));
    QList<QAction*> items = window_.trayMenu()->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0]->text(), "&Visa larmlistan");
    // The tray and the Signal menu share this one action, so enabling or disabling it affects
    // both.
    EXPECT_EQ(items[2], window_.soundAndRelayOffAction());
    EXPECT_EQ(items[4]->text(), "&Avsluta");
    // The window had not been shown yet in this test.
    items[0]->trigger();
    EXPECT_TRUE(window_.isVisible());
}

}  // namespace
}  // namespace watchdesk

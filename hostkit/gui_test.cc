// The edit box and the pop-up menu in a host that runs its own QApplication (offscreen),
// driven with QTest as an operator would: the windows open on this thread through queued
// calls, exactly as in a Qt host.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "hostkit/hostkit_app.h"
#include "hostkit/popup_menu.h"
#include "tests/support/temp_folder.h"

namespace hostkit {
namespace {

// Processes events until done() holds, for at most three seconds.
bool WaitFor(const std::function<bool()>& done) {
    // Each round runs the events waiting on this thread, the queued calls Hostkit posts here among
    // them, so a window asked for by DspEdit or DspPopupMenu only appears while this loop turns; a
    // timeout returns false instead of failing, so each caller decides.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    return true;
}

// The fixture shares the process-wide HostkitApp, which is never destroyed, so its task slots and
// pending menus carry over from one case to the next.
class HostkitGui : public ::testing::Test {
protected:
    HostkitApp& app = HostkitApp::Instance();

    // Closing the menu and any visible edit box ends their tasks, and waiting for Shown() to clear
    // lets the menu's close run before the slots are fetched.
    void TearDown() override {
        // Nothing of one case may be left for the next.
        if (QMenu* menu = PopupMenu::Shown()) menu->close();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == "hostkitEditBox" && window->isVisible()) window->close();
        }
        WaitFor([] { return PopupMenu::Shown() == nullptr; });
        // Fetches every slot from 0 to 29, the thirty the task table has, so a case that left a
        // result unfetched cannot use up the slots of later cases.
        for (int task = 0; task < 30; ++task) app.GetData(task);
    }

    // Finds a visible top-level widget named "hostkitEditBox"; if several are visible, the last in
    // topLevelWidgets order wins. Null after three seconds without one.
    static QLineEdit* EditBox() {
        QLineEdit* box = nullptr;
        WaitFor([&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->objectName() == "hostkitEditBox" && window->isVisible()) box = qobject_cast<QLineEdit*>(window);
            }
            return box != nullptr;
        });
        return box;
    }

    static QMenu* Menu() {
        // Waits for the menu to be visible, not only created; after a timeout the menu returned
        // may still be hidden or null.
        WaitFor([] { return PopupMenu::Shown() != nullptr && PopupMenu::Shown()->isVisible(); });
        return PopupMenu::Shown();
    }

    std::string ResultOf(int task) {
        // A task that never ends is recorded as a failure, but GetData is still called so its slot
        // is fetched.
        EXPECT_TRUE(WaitFor([&] { return app.IsActive(task) == 0; })) << "task " << task << " still runs";
        return app.GetData(task);
    }

    int Add(int index, const std::string& text, const std::string& folder = "") {
        // DspPopupMenu takes a writable char*, so the text is copied into a buffer of its own.
        std::string buffer = text;
        return app.DspPopupMenu(index, buffer.data(), 0, 0, folder.c_str());
    }

    // Shows menu 0, opens its last item's submenu and chooses the item downs below the
    // submenu's first, with the keyboard; the task's result.
    std::string ChooseInLastSubmenu(int downs) {
        int task = ShowMenu(0, 0);
        QMenu* menu = Menu();
        if (menu == nullptr) return "no menu shown";
        QTest::keyClick(menu, Qt::Key_Up);     // wraps round to the last item
        QTest::keyClick(menu, Qt::Key_Right);  // opens it, on its first item
        QMenu* submenu = nullptr;
        // The submenu takes over as the active pop-up; until then activePopupWidget is still the
        // top menu.
        if (!WaitFor([&] { return (submenu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != menu; })) {
            return "no submenu opened";
        }
        for (int i = 0; i < downs; ++i) QTest::keyClick(submenu, Qt::Key_Down);
        QTest::keyClick(submenu, Qt::Key_Return);
        return ResultOf(task);
    }

    int ShowMenu(int x, int y, const char* alignment = "") {
        // A show call empties its text, so the alignment keyword is handed over in a writable
        // copy.
        std::string buffer = alignment;
        return app.DspPopupMenu(-1, buffer.data(), x, y, "");
    }
};

TEST_F(HostkitGui, EnterTakesWhatWasTyped) {
    int task = app.DspEdit("Start", 10, 20, 0, 0);
    ASSERT_GE(task, 0);
    QLineEdit* box = EditBox();
    ASSERT_NE(box, nullptr);
    // Width and height 0 give the smallest box, 50 by 23, at the given position.
    EXPECT_EQ(box->geometry(), QRect(10, 20, 50, 23));
    EXPECT_EQ(box->text(), "Start");
    EXPECT_EQ(box->selectedText(), "Start");
    EXPECT_EQ(app.IsActive(task), 1);
    QTest::keyClicks(box, "Pump 4 ");  // typing replaces the selection
    // A non-ASCII character sent as UTF-8 key text must come back as its single Windows-1252 byte.
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString::fromUtf8("\xC3\xB6"), Qt::NoModifier);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(ResultOf(task), "Pump 4 \xF6");  // handed back as Windows-1252
}

TEST_F(HostkitGui, EscapeLeavesTheInitialText) {
    // The Windows-1252 initial text is shown as Unicode, and Escape returns the original bytes
    // even after typing.
    int task = app.DspEdit("Keep \xE5", 0, 0, 120, 30);
    QLineEdit* box = EditBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QString::fromUtf8("Keep \xC3\xA5"));
    EXPECT_EQ(box->size(), QSize(120, 30));
    QTest::keyClicks(box, "other");
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(ResultOf(task), "Keep \xE5");
}

TEST_F(HostkitGui, ALossOfFocusTakesTheTextAsEnterDoes) {
    // Both ways the box can lose the operator, a focus change and a close from a click outside,
    // must hand back the typed text as Enter does.
    for (bool closedByAClick : {false, true}) {
        int task = app.DspEdit("", 5, 5, 80, 0);
        QLineEdit* box = EditBox();
        ASSERT_NE(box, nullptr);
        QTest::keyClicks(box, closedByAClick ? "clicked away" : "focus gone");
        if (closedByAClick) {
            box->close();  // what a click outside the pop-up does
        } else {
            box->clearFocus();
        }
        EXPECT_EQ(ResultOf(task), closedByAClick ? "clicked away" : "focus gone");
    }
}

// Positions are relative to the client area of the host's active window.
TEST_F(HostkitGui, TheBoxIsPlacedOverTheHostsActiveWindow) {
    QWidget host;
    host.setGeometry(200, 150, 400, 300);
    host.show();
    QApplication::setActiveWindow(&host);
    // Waits until the host window is really active, so the origin is taken from its client area
    // when the box is placed.
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &host; }));
    int task = app.DspEdit("", 10, 20, 100, 0);
    QLineEdit* box = EditBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->geometry().topLeft(), host.mapToGlobal(QPoint(10, 20)));
    QTest::keyClick(box, Qt::Key_Escape);
    // The result is not checked; fetching it frees the slot.
    ResultOf(task);
}

TEST_F(HostkitGui, MinusOneCentresTheSmallestBoxOnTheMouse) {
    QCursor::setPos(400, 300);
    // The position is read back because the platform may not put the cursor exactly where asked.
    // With the mouse at (400, 300) the 50 by 23 box starts at (375, 289): half the width, 25, and
    // half the height, 11, back, held at 0 near the screen's edge.
    QPoint mouse = QCursor::pos();
    int task = app.DspEdit("", -1, -1, 0, 0);
    QLineEdit* box = EditBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->size(), QSize(50, 23));
    EXPECT_EQ(box->geometry().topLeft(), QPoint(std::max(mouse.x() - 25, 0), std::max(mouse.y() - 11, 0)));
    QTest::keyClick(box, Qt::Key_Escape);
    ResultOf(task);
}

TEST_F(HostkitGui, ALongTextIsCutToWhatAnAnswerHolds) {
    std::string text(300, 'a');
    int task = app.DspEdit(text.c_str(), 0, 0, 200, 0);
    QLineEdit* box = EditBox();
    ASSERT_NE(box, nullptr);
    // The 300 characters are cut to 254, the most an answer holds; at that length the box takes no
    // more typing.
    EXPECT_EQ(box->text().size(), 254);
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, "bbb");  // no room
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(ResultOf(task), std::string(254, 'a'));
}

TEST_F(HostkitGui, TheMenuShowsCommandsCheckMarksGreyedItemsSeparatorsAndSubmenus) {
    // Appended in turn, the texts make "Open,~Trend,!Delete,,More>5": the lone "," follows a comma
    // added after "Delete", giving an empty item, a separator. Commands of menu 0 count from 1, so
    // Open is 1, Trend 2 and Delete 3.
    for (const char* text : {"Open", "~Trend", "!Delete", ",", "More>5"}) EXPECT_EQ(Add(0, text), -1);
    Add(5, "A,B");
    int task = ShowMenu(30, 40);
    ASSERT_GE(task, 0);
    QMenu* menu = Menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->pos(), QPoint(30, 40));
    QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), "Open");
    EXPECT_TRUE(actions[1]->isChecked());
    EXPECT_FALSE(actions[2]->isEnabled());
    EXPECT_TRUE(actions[3]->isSeparator());
    ASSERT_NE(actions[4]->menu(), nullptr);
    QList<QAction*> sub = actions[4]->menu()->actions();
    ASSERT_EQ(sub.size(), 2);
    EXPECT_EQ(sub[1]->text(), "B");

    // With nothing selected, the first Down selects Open and the second Trend, so Return gives
    // command 2.
    QTest::keyClick(menu, Qt::Key_Down);  // Open
    QTest::keyClick(menu, Qt::Key_Down);  // Trend
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(ResultOf(task), "2");
    EXPECT_EQ(PopupMenu::Shown(), nullptr);
}

TEST_F(HostkitGui, ASubmenuChoiceGivesItsOwnNumber) {
    // Menu 7's commands count from 7 * 100 + 1, so its second item is 702.
    Add(0, "Open,Next>7");
    Add(7, "Seven one,Seven two");
    EXPECT_EQ(ChooseInLastSubmenu(1), "702");
}

// Menu 700's commands are 70001 and up: the whole number comes back, not its low 16 bits.
TEST_F(HostkitGui, CommandsOfHighMenusKeepTheirWholeNumber) {
    Add(0, "Deep>700");
    Add(700, "Seven hundred");
    EXPECT_EQ(ChooseInLastSubmenu(0), "70001");
}

TEST_F(HostkitGui, EscapeOrACloseCallEndTheMenuWithZero) {
    Add(0, "Only");
    int escaped = ShowMenu(0, 0);
    QMenu* menu = Menu();
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_EQ(ResultOf(escaped), "0");

    Add(0, "Only");
    int closed = ShowMenu(0, 0);
    ASSERT_NE(Menu(), nullptr);
    // A close call returns -2 at once and ends the shown menu's task with "0" once the posted
    // close runs.
    EXPECT_EQ(app.DspPopupMenu(-2, nullptr, 0, 0, nullptr), -2);  // no new menu pending
    EXPECT_EQ(ResultOf(closed), "0");
    // The menu it named is gone: a second close has nothing to reach.
    EXPECT_EQ(app.DspPopupMenu(-2, nullptr, 0, 0, nullptr), -2);
    // Runs whatever is still queued before TearDown.
    QCoreApplication::processEvents();
}

TEST_F(HostkitGui, OneMenuAtATime) {
    Add(0, "First");
    int first = ShowMenu(0, 0);
    ASSERT_NE(Menu(), nullptr);
    // The previous show handed the pending menus over, so "Second" starts a fresh menu 0.
    Add(0, "Second");
    int second = ShowMenu(50, 50);
    ASSERT_GE(second, 0);
    // A show while a menu is still open gets a task that ends with "0" at once; the first menu
    // stays, still showing its own item.
    EXPECT_EQ(ResultOf(second), "0");
    EXPECT_EQ(app.IsActive(first), 1);
    EXPECT_EQ(PopupMenu::Shown()->actions().value(0)->text(), "First");
    QTest::keyClick(PopupMenu::Shown(), Qt::Key_Escape);
    ResultOf(first);
}

TEST_F(HostkitGui, BitmapsComeFromTheFolderWithMagentaTransparent) {
    testing_support::TempFolder folder;
    // A magenta background around one green pixel: magenta must come out fully transparent, the
    // green unchanged.
    QImage bitmap(12, 10, QImage::Format_RGB32);
    bitmap.fill(QColor(255, 0, 255));
    bitmap.setPixel(5, 5, qRgb(0, 128, 0));
    ASSERT_TRUE(bitmap.save(QString::fromStdString(folder / "pump.bmp"), "BMP"));
    testing_support::WriteFile(folder / "broken.bmp", "not a bitmap");
    std::string path = folder.Path();
    // The trailing slash is dropped so that the folder handling has to add it back; the later Adds
    // pass no folder and keep this one.
    path.pop_back();  // the folder gets its slash
    Add(0, "[pump]Pump", path);
    Add(0, "[broken]Broken");
    Add(0, "[missing]Missing");
    int task = ShowMenu(0, 0);
    QMenu* menu = Menu();
    ASSERT_NE(menu, nullptr);
    QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    QImage shown = actions[0]->icon().pixmap(QSize(12, 10)).toImage();
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
    EXPECT_EQ(shown.pixel(5, 5), qRgb(0, 128, 0));
    // A file that is not a bitmap and a file that does not exist both give an item with no icon
    // but with its text.
    EXPECT_TRUE(actions[1]->icon().isNull());
    EXPECT_TRUE(actions[2]->icon().isNull());
    EXPECT_EQ(actions[1]->text(), "Broken");
    QTest::keyClick(menu, Qt::Key_Escape);
    ResultOf(task);
}

TEST_F(HostkitGui, MinimumWidthAndAlignmentShapeTheMenu) {
    Add(0, "Short");
    Add(0, "MinWidth,300");
    Add(0, "AlignRight");
    // The item, then "MinWidth,300", then the alignment are added in that order, because adding an
    // item resets both. With AlignRight, x = 400 is the right edge, so the left edge is 400 minus
    // the menu's width hint.
    int task = ShowMenu(400, 10, "AlignRight");  // x is the menu's right edge
    QMenu* menu = Menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_GE(menu->width(), 300);
    EXPECT_EQ(menu->geometry().left(), 400 - menu->sizeHint().width());
    QTest::keyClick(menu, Qt::Key_Escape);
    ResultOf(task);
}

}  // namespace
}  // namespace hostkit

int main(int argc, char** argv) {
    // The offscreen platform is used unless the environment names one. The QApplication is created
    // before any test runs, so Hostkit finds a host with its own application and posts its windows
    // to this thread.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Without this, closing a case's only window, the edit box or the menu, could make the
    // application quit between cases.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The running Watchdesk, everything but the QApplication: the relay port, the sound player
// and the clock, the ListView in the window, and the ways the program ends (the window
// agrees to close; the session ends; SIGTERM or SIGINT). main() makes one; the end-to-end
// test makes one against a real server.
#pragma once

#include <QObject>
#include <QTimer>

#include "watchdesk/core/system_clock.h"
#include "watchdesk/qt/effect_sound_player.h"
#include "watchdesk/qt/hosted_list_view.h"
#include "watchdesk/qt/main_window.h"
#include "watchdesk/qt/serial_relay.h"

namespace watchdesk {

class WatchdeskProgram : public QObject {
    Q_OBJECT
public:
    WatchdeskProgram();

    // The start-up of the window and the control, then the window shown as the settings
    // say. False when the program has to end at once.
    bool Start(const WatchdeskCore::StartInput& input);

    MainWindow& Window() { return m_window; }
    HostedListView& View() { return *m_view; }

signals:
    // The window has closed: the program ends.
    void Finished();

private:
    SerialRelayPort m_relay;
    EffectSoundPlayer m_player;
    SystemClock m_clock;
    HostedListView* m_view;  // owned by the window
    MainWindow m_window;
    QTimer m_stopSignals;
};

}  // namespace watchdesk

// The status bar's texts and the half-second rhythm of the 50 ms tick. Texts are the
// system's 8-bit text (Windows-1252), like everything the model holds.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "client/core/colour.h"

namespace alarmcore {

inline constexpr int kTickMs = 50;
inline constexpr const char* kEmptyAlarmListText = "(inga larm)";
inline constexpr const char* kEmptyHistoryText = "(inga h\xE4ndelser funna)";
inline constexpr const char* kEmptyStatisticsText = "(inga taggar funna)";
inline constexpr const char* kPrintTitle = "SCADA Alarm List";

// Panels 1 to 5: connection or progress, filter name, alarm sources, active, unacknowledged.
using StatusPanels = std::array<std::string, 5>;

std::string ActivePanelText(int32_t active);
std::string UnackedPanelText(int32_t unacked);

// The print title; while the operator filter is active it names the field and expression.
std::string PrintTitle(bool filterActive, const std::string& filterField, const std::string& filterExpression);

// Flips every half second: Advance returns true on the tick that completes one.
class HalfSecond {
public:
    bool Advance(int elapsedMs);
    bool Phase() const { return m_phase; }
    void Flip() {
        m_phase = !m_phase;
        m_accumulated = 0;
    }

private:
    int m_accumulated = 0;
    bool m_phase = false;
};

inline constexpr Colour kDisconnectedRed = 255;  // RGB 255, 0, 0

// The list's background at a half-second step: red in one phase of two while the session is
// down and DisconnectBehaviour is 2, the normal colour otherwise.
Colour HalfSecondBackground(bool sessionUp, bool phase, int16_t disconnectBehaviour, Colour normal);

}  // namespace alarmcore

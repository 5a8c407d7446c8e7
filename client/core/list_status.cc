/*
 * Builds the status bar's panel texts and the print title in Windows-1252, and drives the
 * half-second rhythm and the background shown while disconnected.
 */
#include "client/core/list_status.h"

namespace alarmcore {

std::string ActivePanelText(int32_t active) { return "Aktiva larm: " + std::to_string(active); }

std::string UnackedPanelText(int32_t unacked) {
    return "Okvitterade larm: " + std::to_string(unacked);
}

std::string PrintTitle(bool filterActive, const std::string& filterField,
                       const std::string& filterExpression) {
    std::string title = kPrintTitle;
    if (filterActive)
        title += " (filter f\xE4lt: " + filterField + ", filter villkor: " + filterExpression + ")";
    return title;
}

bool HalfSecond::Advance(int elapsedMs) {
    m_accumulated += elapsedMs;
    // Advance only reports and never clears the count; the caller must Flip. With 50 ms ticks it
    // first returns true on the tenth tick, at 500 ms.
    return m_accumulated > 499;
}

Colour HalfSecondBackground(bool sessionUp, bool phase, int16_t disconnectBehaviour, Colour normal) {
    // Red only in the phase that is true, so the background blinks.
    if (!sessionUp && phase && disconnectBehaviour == 2) return kDisconnectedRed;
    return normal;
}

}  // namespace alarmcore

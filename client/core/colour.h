// Colours as the settings and the host give them: red + 256 × green + 65536 × blue, and -1
// for the system's button-face colour.
#pragma once

#include <cstdint>

namespace alarmcore {

using Colour = int32_t;

inline constexpr Colour kButtonFace = -1;

// Each component is clamped to 0..255 before it is packed, so a settings file that says 300
// gets full intensity instead of spilling into the next component.
Colour MakeColour(int red, int green, int blue);

inline int RedOf(Colour c) { return c & 0xFF; }
inline int GreenOf(Colour c) { return (c >> 8) & 0xFF; }
inline int BlueOf(Colour c) { return (c >> 16) & 0xFF; }

}  // namespace alarmcore

/*
 * Packs three components, each clamped to 0..255, with red lowest and blue highest.
 */
#include "client/core/colour.h"

#include <algorithm>

namespace alarmcore {

Colour MakeColour(int red, int green, int blue) {
    auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    return clamp(red) + 256 * clamp(green) + 65536 * clamp(blue);
}

}  // namespace alarmcore

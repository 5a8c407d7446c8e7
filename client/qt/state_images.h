// The control's image set, drawn rather than loaded: the list shows image number - 1 of a
// state's StateIcon setting. Images 0 to 4 are the five display states (normal, active
// unacknowledged, active acknowledged, inactive unacknowledged, disabled).
#pragma once

#include <QIcon>

namespace alarmqt {

inline constexpr int kStateImageCount = 5;
inline constexpr int kImageSetCount = 16;

// A null icon for an index outside the set.
QIcon StateImage(int index);

// The whole image set as the history list addresses it by event kind: the state images
// 0 to 4, and 8 (returned to normal), 12 (disabled), 15 (enabled); null for the others.
QIcon ImageSetEntry(int index);

}  // namespace alarmqt

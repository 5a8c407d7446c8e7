// Watchdesk's pictures, drawn rather than loaded so they need no image plug-in: a bell on
// blue (normal) or on red (alert). The desktop file's icon (watchdesk.svg) is the same bell.
#pragma once

#include <QIcon>

#include "watchdesk/core/window.h"

namespace watchdesk {

QIcon WatchdeskIcon(TrayPicture picture = TrayPicture::Normal);

}  // namespace watchdesk

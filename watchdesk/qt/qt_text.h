// The system's 8-bit text (Windows-1252) and what Qt shows, converted at the window's edge.
#pragma once

#include <QString>

#include <string>

#include "platform/text.h"

namespace watchdesk {

inline QString FromAnsi(const std::string& ansi) {
    return QString::fromStdString(platform::text::AnsiToUtf8(ansi));
}

inline std::string ToAnsi(const QString& text) {
    return platform::text::Utf8ToAnsi(text.toStdString());
}

}  // namespace watchdesk

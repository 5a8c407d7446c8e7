// The scripts' 8-bit text (Windows-1252) to and from what Qt shows and edits.
#pragma once

#include <string>
#include <string_view>

#include <QString>

#include "platform/text.h"

namespace hostkit {

inline QString FromAnsi(std::string_view ansi) {
    return QString::fromStdString(platform::text::AnsiToUtf8(ansi));
}

// Characters Windows-1252 lacks become '?'.
inline std::string ToAnsi(const QString& text) {
    return platform::text::Utf8ToAnsi(text.toStdString());
}

// A path a script names: UTF-8 as it stands, anything else taken as Windows-1252.
inline QString PathFromScript(std::string_view path) {
    return QString::fromStdString(platform::text::ToDisplayUtf8(path));
}

}  // namespace hostkit

/*
 * Converts the system's 8-bit text to and from QString through the platform's UTF-8 converters,
 * skipping them for text that is pure ASCII, and maps a settings colour to a QColor.
 */
#include "client/qt/ansi_text.h"

#include "platform/text.h"

namespace alarmqt {

QString FromAnsi(std::string_view ansi) {
    // Plain ASCII, the common case in a list of 100 000 rows, needs no table.
    bool ascii = true;
    for (char c : ansi)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    // Every byte is below 0x80 here, and those read the same as Latin-1.
    if (ascii) return QString::fromLatin1(ansi.data(), static_cast<qsizetype>(ansi.size()));
    std::string utf8 = platform::text::AnsiToUtf8(ansi);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToAnsi(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    return platform::text::Utf8ToAnsi(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

QColor ToQColor(alarmcore::Colour c, const QColor& buttonFace) {
    if (c == alarmcore::kButtonFace) return buttonFace;
    return QColor(alarmcore::RedOf(c), alarmcore::GreenOf(c), alarmcore::BlueOf(c));
}

}  // namespace alarmqt

/*
 * Turns a theme number into one of two shared Qt styles and passes it to a control's widgets,
 * reading the theme in force at creation from the per-user store and storing a new one when a
 * settings load changes it. Styles are made once per process and shared by every control.
 */
#include "client/qt/control_theme.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <string>

#include "client/core/settings_text.h"
#include "client/core/user_store.h"

namespace alarmqt {

namespace {

// One instance per style for every control of the process; made on first use.
QStyle* SharedStyle(const char* name) {
    // Guarded pointers go null if a style is destroyed, so the style is simply made again on the
    // next call.
    static QPointer<QStyle> windows, fusion;
    QPointer<QStyle>& style = std::string(name) == "Windows" ? windows : fusion;
    if (style.isNull()) {
        // QStyleFactory returns null for a style this Qt lacks; the null passes through to
        // ThemeStyle, giving the host's own style.
        style = QStyleFactory::create(QString::fromLatin1(name));
        // Parented to the application so it lives until the application goes, for every control
        // that uses it.
        if (!style.isNull()) style->setParent(qApp);
    }
    return style.data();
}

}  // namespace

QStyle* ThemeStyle(int theme) {
    if (theme <= 0) return nullptr;
    // 1 to 5 give "Windows" and 6 (kCreationTheme) and above give "Fusion".
    return SharedStyle(theme < kCreationTheme ? "Windows" : "Fusion");
}

void ApplyTheme(int theme, std::initializer_list<QWidget*> widgets) {
    QStyle* style = ThemeStyle(theme);
    for (QWidget* w : widgets) {
        if (w == nullptr) continue;
        // A null style puts the widget back on the application's style.
        w->setStyle(style);
        for (QWidget* child : w->findChildren<QWidget*>()) child->setStyle(style);
        w->update();
    }
}

int StoredTheme() {
    // With no stored value the creation theme 6 is used.
    return alarmcore::SettingsInt(alarmcore::store::GetSetting(alarmcore::store::kListViewApplication, "Parameters",
                                                               "Theme", std::to_string(kCreationTheme)));
}

bool TakeSettingsTheme(int& inForce, int theme) {
    // An unchanged theme is neither stored nor applied again.
    if (theme == inForce) return false;
    inForce = theme;
    alarmcore::store::SaveSetting(alarmcore::store::kListViewApplication, "Parameters", "Theme", std::to_string(theme));
    return true;
}

}  // namespace alarmqt

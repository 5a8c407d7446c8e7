/*
 * Puts the core's SoundPlayer interface onto one QSoundEffect and raises Finished when the effect
 * stops playing. playRequested_ marks a play asked for while the file may still be loading.
 */
#include "watchdesk/qt/effect_sound_player.h"

#include <QApplication>
#include <QUrl>

namespace watchdesk {

EffectSoundPlayer::EffectSoundPlayer(QObject* parent) : QObject(parent) {
    connect(&effect_, &QSoundEffect::playingChanged, this, [this] {
        // playingChanged also fires when playback starts; only the change to not playing counts.
        if (effect_.isPlaying()) return;
        playRequested_ = false;
        emit Finished();
    });
}

void EffectSoundPlayer::Load(const std::string& path) {
    playRequested_ = false;
    effect_.stop();
    effect_.setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void EffectSoundPlayer::Play() {
    playRequested_ = true;
    effect_.play();
}

void EffectSoundPlayer::Stop() {
    playRequested_ = false;
    effect_.stop();
}

bool EffectSoundPlayer::IsPlaying() {
    // While the file is still loading, a requested play counts as playing; Load and Stop clear the
    // request.
    return effect_.isPlaying() || (playRequested_ && effect_.status() == QSoundEffect::Loading);
}

void EffectSoundPlayer::Beep() { QApplication::beep(); }

}  // namespace watchdesk

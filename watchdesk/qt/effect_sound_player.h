// Wave files through QSoundEffect, and the system's beep.
//
// QSoundEffect loads a file in the background and plays it once loaded; until then a
// requested play counts as playing, so the core does not take it for a play that ended.
#pragma once

#include <QObject>
#include <QSoundEffect>

#include "watchdesk/core/devices.h"

namespace watchdesk {

class EffectSoundPlayer : public QObject, public SoundPlayer {
    Q_OBJECT
public:
    explicit EffectSoundPlayer(QObject* parent = nullptr);

    void Load(const std::string& path) override;
    void Play() override;
    void Stop() override;
    bool IsPlaying() override;
    void Beep() override;

signals:
    // A play has ended.
    void Finished();

private:
    QSoundEffect effect_;
    bool playRequested_ = false;
};

}  // namespace watchdesk

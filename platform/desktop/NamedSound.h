#pragma once

#include <QByteArray>

namespace velmora::desktop::NamedSound {

// Plays the sound of a freedesktop sound-theme event (e.g. "complete") through libcanberra at
// `volume`, a linear amplitude factor in (0, 1] (0.5 is about -6.02 dB), with the media role
// "event". The work runs on a sound thread of its own, so the caller never waits for a sound server.
// Silent - and harmless - when there is no sound server, no theme carrying the event, or the
// build has no libcanberra. A volume of 0 or less plays nothing.
void play(const QByteArray &eventID, double volume = 1.0);

// The libcanberra volume property for a linear amplitude factor: 20·log10(volume) in dB with two
// decimals ("-6.02" for 0.5); "0.00" for factors of 1 or more.
QByteArray decibels(double volume);

} // namespace velmora::desktop::NamedSound

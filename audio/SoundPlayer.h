// The sound player: background music with cross-fades, a looping background sound and
// one effect channel.
#pragma once

class TSoundPlayer
{
public:
    // Advances the music fades; called once per pass of the main loop.
    void UpdateFades();

    bool IsEffectPlaying() const { return FEffectPlaying; }

private:
    bool FEffectPlaying = false;
};

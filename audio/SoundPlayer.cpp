#include "SoundPlayer.h"

void TSoundPlayer::UpdateFades()
{
    // Nothing fades until music can be played.
}

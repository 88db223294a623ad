#include "StoryAssets.h"

// Kept as command lines so that any entry can be tried by hand, and a new asset is one line.
const QStringList &StoryAssetCommands()
{
    static const QStringList commands = {
        // Title card: dusk over the sea, a low sun and a few early stars.
        QStringLiteral("picture images/title.png --size 1024x768"
                       " --gradient #0f1834,#3a2f5b,#a04e6a,#f0a35e"
                       " --circle 512,860,300,#60ffd28a --circle 512,860,220,#90ffe0a8"
                       " --circle 140,90,3,white --circle 300,170,2,white --circle 820,70,3,white"
                       " --circle 930,210,2,white --circle 660,140,2,#c0ffffff"
                       " --text \"The Lamp on Gull Rock\" --font serif --text-size 72"),
        // The bell of the harbour: two falling notes that die away.
        QStringLiteral("tone sound/bell.wav --freq 784,587 --ms 450 --decay --volume 0.6"
                       " --rate 22050"),
    };
    return commands;
}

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
        // Backgrounds, one of each picture format the player reads.
        // The crossing: sky over sea, fitted to the screen.
        QStringLiteral("picture images/sea.jpg --size 1024x768"
                       " --gradient #9cc3e6,#d9e8f2,#3c6e8f,#1d3b52"
                       " --circle 820,300,18,#f4f1e8 --circle 820,250,10,#f7d774 --quality 80"),
        // The harbour: twice as wide as the screen, panned across in free mode.
        QStringLiteral("picture images/harbour.png --size 2048x768 --horizontal"
                       " --gradient #4b6a7d,#7f9aa8,#b7c4c9,#7f9aa8,#4b6a7d"
                       " --circle 300,600,60,#5b3a29 --circle 900,620,40,#8a5a3c"
                       " --circle 1500,590,70,#3e2a1e --circle 1900,610,30,#a06a44"),
        // The lamp room: a warm lens glowing in the middle, zoomed into.
        QStringLiteral("picture images/lamproom.bmp --size 400x300"
                       " --gradient #2a1a10,#6b4422,#2a1a10"
                       " --circle 200,150,85,#f6c66b --circle 200,150,55,#fff2c4"
                       " --circle 200,150,20,#ffffff"),
        // The click cursor: a small lamp that pulses, on white (drawn as transparent).
        QStringLiteral("strip images/cursor.png --frames 8 --size 24x24 --gradient white"
                       " --circle 12,12,7,#f0b030 --circle 12,12,3,#fff4c0 --pulse"),
        // Paper for the text window while a letter is read.
        QStringLiteral("picture images/letter.png --size 500x100"
                       " --gradient #f4e8c8,#e6d2a2,#d8c08a"),
        // The bell of the harbour: two falling notes that die away.
        QStringLiteral("tone sound/bell.wav --freq 784,587 --ms 450 --decay --volume 0.6"
                       " --rate 22050"),
    };
    return commands;
}

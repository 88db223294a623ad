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
        // Characters. Anna's poses are PNGs with a clear ground (their own transparency).
        QStringLiteral("picture images/anna.png --size 260x420 --alpha"
                       " --circle 130,300,115,#3b6fb6 --circle 130,82,66,#7a4a22"
                       " --circle 130,118,56,#f2c9a0"),
        QStringLiteral("picture images/anna_happy.png --size 260x420 --alpha"
                       " --circle 130,300,115,#3b6fb6 --circle 130,82,66,#7a4a22"
                       " --circle 130,118,56,#f5d2ad --circle 110,120,7,#402010"
                       " --circle 150,120,7,#402010"),
        QStringLiteral("picture images/anna_worried.png --size 260x420 --alpha"
                       " --circle 130,300,115,#2e5890 --circle 130,82,66,#6a3e1c"
                       " --circle 130,118,56,#e8bf98 --circle 130,145,8,#402010"),
        // Tom's poses are bitmaps on a fuchsia ground, the key colour the script names.
        QStringLiteral("picture images/tom.bmp --size 300x440 --gradient #ff00ff --hard-edges"
                       " --circle 150,320,130,#4a3a2a --circle 150,120,66,#e0b48c"
                       " --circle 150,165,40,#d8d8d8"),
        QStringLiteral("picture images/tom_proud.bmp --size 300x440 --gradient #ff00ff --hard-edges"
                       " --circle 150,320,136,#5a4632 --circle 150,120,66,#e8bc94"
                       " --circle 150,165,40,#ffffff"),
        QStringLiteral("picture images/jonas.png --size 240x400 --alpha"
                       " --circle 120,290,105,#2f4f3f --circle 120,80,60,#202020"
                       " --circle 120,112,52,#d9a77f"),
        // Gulls over the harbour, an image laid over the background.
        QStringLiteral("picture images/gulls.png --size 200x80 --alpha"
                       " --circle 40,40,12,white --circle 60,36,10,#e8e8e8"
                       " --circle 140,30,12,white --circle 160,26,10,#e8e8e8"),
        // Picture buttons: four frames each (normal, pressed, hover, unused).
        QStringLiteral("strip images/btn_wick.png --frames 4 --size 220x60"
                       " --gradient #5a3a18,#8a5a28 --circle 30,30,14,#f0b030 --pulse"
                       " --text \"Trim the wick\" --text-size 20"),
        QStringLiteral("strip images/btn_lens.png --frames 4 --size 220x60"
                       " --gradient #1e3c5a,#2e5c8a --circle 30,30,14,#d0f0ff --pulse"
                       " --text \"Polish the lens\" --text-size 20"),
        // The keeper's log book, laid open over the lamp room at night.
        QStringLiteral("picture images/logbook.png --size 320x200"
                       " --gradient #eadfbe,#d8c79c --text \"Log of Gull Rock\" --font serif"
                       " --text-size 28 --text-color #4a2c14"),
        // The shelf of old logs, in a folder of its own under images/.
        QStringLiteral("picture images/shelf/old_logs.png --size 360x180"
                       " --gradient #5a3a20,#3a2410 --circle 60,150,14,#c8a060"
                       " --text \"Logs, 1887 to 1926\" --font serif --text-size 24"
                       " --text-color #eadcb8"),
        // The clock on the lamp-room wall: eight seconds of tick and tock, waited for.
        QStringLiteral("tone sound/clock.wav --freq 1300,950,1300,950,1300,950,1300,950,1300,950,"
                       "1300,950,1300,950,1300,950 --ms 500 --decay --wave triangle --volume 0.35"
                       " --rate 22050"),
        // The bell of the harbour: two falling notes that die away.
        QStringLiteral("tone sound/bell.wav --freq 784,587 --ms 450 --decay --volume 0.6"
                       " --rate 22050"),
        // Knocks on the lamp-room door: short, over before a script waits for long.
        QStringLiteral("tone sound/knock.wav --freq 150,150,150 --ms 160 --decay --wave triangle"
                       " --volume 0.8 --rate 22050"),
        // The foghorn: four seconds, long enough to be cut off when the scene moves on.
        QStringLiteral("tone sound/foghorn.aif --freq 110 --ms 4000 --wave triangle --fade 400"
                       " --volume 0.6 --rate 22050"),
        // Ambience: surf that loops without a seam, and one gust of wind that blows over.
        QStringLiteral("ambience sound/surf.ogg --kind surf --ms 10000 --loop"),
        QStringLiteral("ambience sound/gust.flac --kind wind --ms 6000 --seed 7"),
        // Music. The title theme in C major, one melody note a beat over C Am F G.
        QStringLiteral("music music/theme.ogg --bpm 120 --chords \"C Am F G\""
                       " --melody \"E5 D5 C5 E5  A5 _ G5 E5  F5 E5 D5 C5  D5 _ _ -"
                       "  E5 G5 C6 B5  A5 _ E5 C5  D5 F5 E5 D5  B4 _ D5 -\""),
        // Night on the rock: a slow waltz in A minor, in a softer voice.
        QStringLiteral("music music/night.mp3 --bpm 84 --beats 3 --wave sine"
                       " --chords \"Am F C G Am F E Am\""
                       " --melody \"A4 C5 E5  F5 _ E5  E5 D5 C5  D5 _ -"
                       "  A4 C5 E5  A5 _ G5  G#5 _ B4  A4 _ -\""),
        // The letter's hand: DejaVu Serif Condensed Italic (fonts-dejavu-extra, a free licence
        // that allows renamed copies) under a family name only the story's folder has.
        QStringLiteral("font fonts/gullrock.ttf"
                       " --from /usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed-Italic.ttf"
                       " --family \"Gull Rock Hand\""),
    };
    return commands;
}

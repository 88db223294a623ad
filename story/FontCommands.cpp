// Fonts: the faces, sizes and colours of narration, of character speech and of the
// speaker's name line, and which of the text window's and the menu's fonts each command
// passes them on to.
#include <optional>

#include "CommandContext.h"
#include "PlayerCommands.h"
#include "StoryScene.h"
#include "TypeUtils.h"

namespace {

// The message quotes the text as the script wrote it. ReadFace catches this error and keeps it for
// later, while ReadSize lets it go straight to its caller.
int32_t SizeParam(const QString &text)
{
    int32_t size = 0;
    if (!TryStrToSize(text, size)) {
        throw EQivError(QStringLiteral("Invalid font size: \"%1\"").arg(text));
    }
    return size;
}

// Works as SizeParam does: a colour that cannot be read throws, so a returned value always came
// from the text.
TColor ColorParam(const QString &text)
{
    TColor color = 0;
    if (!TryStrToColor(text, color)) {
        throw EQivError(QStringLiteral("Invalid font color: \"%1\"").arg(text));
    }
    return color;
}

// «face [, size [, colour]]». A bad size or colour fails only after what came before it
// was stored, so it is kept in Error for the handler to raise there.
struct TFaceParams
{
    QString Face;
    // Empty when the size was not given or could not be read; SetFace then leaves the font's old
    // size alone.
    std::optional<int32_t> Size;
    // Also empty when the size before it was bad, since reading stops at the first error.
    std::optional<TColor> Color;
    // Empty when all the given parameters were read.
    QString Error;
};

// Reads the parameters from left to right and stops at the first bad one. For "Arial, x, red" it
// returns the face Arial, no size, no colour and the error for "x"; the colour is never looked at.
TFaceParams ReadFace(const TCmdData &cmd, const char *name)
{
    // Stands outside the try, so a command without a face throws at once instead of returning an
    // Error beside an empty face.
    RequireParams(cmd, 1, name, "No font specified.");
    TFaceParams r;
    r.Face = cmd.Params.at(0);
    try {
        if (cmd.Params.size() > 1) {
            r.Size = SizeParam(cmd.Params.at(1));
        }
        if (cmd.Params.size() > 2) {
            r.Color = ColorParam(cmd.Params.at(2));
        }
    } catch (const EQivError &e) {
        r.Error = e.Message();
    }
    return r;
}

// The face may be one that neither the machine nor the story's fonts folder has.
template <const char *Name, const TFileParam &Face>
void CheckFace(const TCmdData &cmd, TCommandCheck &check)
{
    // The face is noted before the kept error is thrown, so a bad size or colour does not hide a
    // missing font.
    const TFaceParams r = ReadFace(cmd, Name);
    check.NeedFile(TResourceFile::Of(Face, check.Document(), r.Face));
    if (!r.Error.isEmpty()) {
        throw EQivError(r.Error);
    }
}

// The command names are arrays rather than plain literals because a string literal cannot be a
// template argument, and CheckFace, ReadSize and ReadColor take the name as one.
constexpr char FontName[] = "font";
constexpr char CharFontName[] = "charfont";
constexpr char NameFontName[] = "namefont";
// The name line's face is missed under the narration's word.
constexpr TFileParam FontFaceParam { "FACE", TFileKind::Font, TFileLookup::ByName, "Font" };
constexpr TFileParam CharFontFaceParam { "FACE", TFileKind::Font, TFileLookup::ByName, "CharFont" };

// Serves both the check and the handler of a command, so the two accept the same sizes and fail
// with the same words.
template <const char *Name> int32_t ReadSize(const TCmdData &cmd)
{
    RequireParams(cmd, 1, Name, "No size specified.");
    return SizeParam(cmd.Params.at(0));
}

// The colour twin of ReadSize, shared by check and handler in the same way.
template <const char *Name> TColor ReadColor(const TCmdData &cmd)
{
    RequireParams(cmd, 1, Name, "No color specified.");
    return ColorParam(cmd.Params.at(0));
}

// The name-line commands report with the words of fontsize and fontcolor.
constexpr char FontSizeName[] = "fontsize";
constexpr char FontColorName[] = "fontcolor";
constexpr char CharFontSizeName[] = "charfontsize";
constexpr char CharFontColorName[] = "charfontcolor";

} // namespace

QList<TCommandEntry> TFontCommands::Entries()
{
    // Also the check of namefontsize and namefontsz, whose handler reads its size under the same
    // name.
    constexpr auto fontSize = &CheckRead<ReadSize<FontSizeName>>;
    constexpr auto charFontSize = &CheckRead<ReadSize<CharFontSizeName>>;
    return {
        { "font", &Font, &CheckFace<FontName, FontFaceParam>, nullptr, { FontFaceParam } },
        { "fontsz", &FontSize, fontSize },
        { "fontsize", &FontSize, fontSize },
        { "fontcolor", &FontColor, &CheckRead<ReadColor<FontColorName>> },
        { "charfont", &CharFont, &CheckFace<CharFontName, CharFontFaceParam>, nullptr,
            { CharFontFaceParam } },
        { "charfontsize", &CharFontSize, charFontSize },
        { "charfontsz", &CharFontSize, charFontSize },
        { "charfontcolor", &CharFontColor, &CheckRead<ReadColor<CharFontColorName>> },
        { "namefont", &NameFont, &CheckFace<NameFontName, FontFaceParam>, nullptr,
            { FontFaceParam } },
        { "namefontsize", &NameFontSize, fontSize },
        { "namefontsz", &NameFontSize, fontSize },
        { "namefontcolor", &NameFontColor, &CheckRead<ReadColor<FontColorName>> },
    };
}

// Works on its own copy of the font and hands it to store on success, on a missing face and on a
// bad parameter alike. Returns true only when the face exists and every parameter was good. For
// "Arial, 12, x" with Arial present, the face and size 12 are stored, the old colour stays, and
// the error for "x" is thrown.
bool TFontCommands::SetFace(TCommandContext &c, const TCmdData &cmd, const char *name,
    const TFileParam &face, TFont font, const std::function<void(const TFont &)> &store)
{
    try {
        const TFaceParams r = ReadFace(cmd, name);
        // A missing face ends the command here: the font goes back to store unchanged, a size or
        // colour given with it is dropped, and an error kept in r.Error is not raised.
        if (!TFontManager::FontExists(r.Face)) {
            c.Host.MissingFile(TResourceFile::Of(face, c.Document, r.Face));
            store(font);
            return false;
        }
        font.Name = r.Face;
        if (r.Size) {
            font.Size = *r.Size;
        }
        if (r.Color) {
            font.Color = *r.Color;
        }
        // Raised only after the good values are in font, so that the catch below stores them.
        if (!r.Error.isEmpty()) {
            throw EQivError(r.Error);
        }
    } catch (const EQivError &) {
        // When ReadFace itself threw for want of a face, font is still as it was passed in.
        store(font);
        throw;
    }
    store(font);
    return true;
}

// The text shown and the menu take the font only when all its parameters are good.
TRunState TFontCommands::Font(TCommandContext &c, const TCmdData &cmd)
{
    TStoryScene &scene = c.Scene;
    if (SetFace(c, cmd, FontName, FontFaceParam, scene.TextFont(),
            [&scene](const TFont &font) { scene.SetTextFont(font); })) {
        // Not reached for a missing face, where SetFace returns false, nor for a bad parameter,
        // where it throws.
        scene.ShowTextFont();
    }
    return rsRunning;
}

TRunState TFontCommands::CharFont(TCommandContext &c, const TCmdData &cmd)
{
    TStoryScene &scene = c.Scene;
    if (SetFace(c, cmd, CharFontName, CharFontFaceParam, scene.CharFont(),
            [&scene](const TFont &font) { scene.SetCharFont(font); })) {
        // As in Font, a face stored with a bad size or colour is not shown by this command.
        scene.ShowCharFont();
    }
    return rsRunning;
}

TRunState TFontCommands::NameFont(TCommandContext &c, const TCmdData &cmd)
{
    TTextBox &textBox = c.Scene.TextBox();
    // The result is not needed, as no separate showing step follows for the name line.
    SetFace(c, cmd, NameFontName, FontFaceParam, textBox.NameFont(),
        [&textBox](const TFont &font) { textBox.SetNameFont(font); });
    return rsRunning;
}

TRunState TFontCommands::FontSize(TCommandContext &c, const TCmdData &cmd)
{
    // Read before the scene is asked for anything, so a bad size throws with the font untouched.
    const int32_t size = ReadSize<FontSizeName>(cmd);
    // The function sets one field of the font it is given and leaves the face and colour as they
    // are.
    c.Scene.ChangeTextFont([size](TFont &font) { font.Size = size; });
    return rsRunning;
}

TRunState TFontCommands::FontColor(TCommandContext &c, const TCmdData &cmd)
{
    // As with the size, a bad colour throws before the font is changed.
    const TColor color = ReadColor<FontColorName>(cmd);
    c.Scene.ChangeTextFont([color](TFont &font) { font.Color = color; });
    return rsRunning;
}

TRunState TFontCommands::CharFontSize(TCommandContext &c, const TCmdData &cmd)
{
    const int32_t size = ReadSize<CharFontSizeName>(cmd);
    // Only the size is set, so the face and colour of character speech stay.
    c.Scene.ChangeCharFont([size](TFont &font) { font.Size = size; });
    return rsRunning;
}

TRunState TFontCommands::CharFontColor(TCommandContext &c, const TCmdData &cmd)
{
    const TColor color = ReadColor<CharFontColorName>(cmd);
    // Only the colour is set here.
    c.Scene.ChangeCharFont([color](TFont &font) { font.Color = color; });
    return rsRunning;
}

TRunState TFontCommands::NameFontSize(TCommandContext &c, const TCmdData &cmd)
{
    // An assignment evaluates its right side first since C++17, so a bad size throws before the
    // name font is asked for. Taking the reference in an earlier statement would lose that order.
    c.Scene.TextBox().NameFontForChange().Size = ReadSize<FontSizeName>(cmd);
    return rsRunning;
}

TRunState TFontCommands::NameFontColor(TCommandContext &c, const TCmdData &cmd)
{
    // Relies on the same order as NameFontSize: the colour is read before the font is fetched for
    // change.
    c.Scene.TextBox().NameFontForChange().Color = ReadColor<FontColorName>(cmd);
    return rsRunning;
}

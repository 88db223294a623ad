// Fonts: the faces, sizes and colours of narration, of character speech and of the
// speaker's name line, and which of the text window's and the menu's fonts each command
// passes them on to.
#include <optional>

#include "PlayerCommands.h"
#include "StoryPlayer.h"
#include "TypeUtils.h"

namespace {

// Each font command is both run and checked, and both ways read the parameters through the same
// functions, so they accept the same input and fail with the same words. Entries pairs every
// command name with its handler and its check. When run, a command first updates the font kept for
// narration or speech, FTextFont or FCharFont, and then the parts of the window that show it; the
// name-line commands change only the text box's name font.
int32_t SizeParam(const QString &text)
{
    int32_t size = 0;
    if (!TryStrToSize(text, size)) {
        throw EQivError(QStringLiteral("Invalid font size: \"%1\"").arg(text));
    }
    return size;
}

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
    // Empty both when the parameter is absent and when it is wrong; Error tells the two apart.
    std::optional<int32_t> Size;
    std::optional<TColor> Color;
    // Empty when everything given could be read.
    QString Error;
};

TFaceParams ReadFace(const TCmdData &cmd, const char *name)
{
    // Outside the try on purpose: without a face there is nothing to store, so this error goes
    // straight to the caller.
    RequireParams(cmd, 1, name, "No font specified.");
    TFaceParams r;
    r.Face = cmd.Params.at(0);
    try {
        // The first failure ends the reading. "Arial, 12, zzz" yields the face, size 12 and an
        // error about the colour; with a bad size the colour is not read at all.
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

// Goes further than the run does: a missing face is noted as a problem and a bad size or colour is
// still raised after it, while SetFace stops at the missing face.
template <const char *Name, const char *Tag>
void CheckFace(const TCmdData &cmd, TCommandCheck &check)
{
    const TFaceParams r = ReadFace(cmd, Name);
    if (!TFontManager::FontExists(r.Face)) {
        check.Problem(MissingFileText(QLatin1String(Tag), r.Face));
    } else {
        check.UsesFontFace(r.Face);
    }
    if (!r.Error.isEmpty()) {
        throw EQivError(r.Error);
    }
}

// Named arrays because a string literal cannot be a template argument, and the checks take these
// names as such.
constexpr char FontName[] = "font";
constexpr char CharFontName[] = "charfont";
constexpr char NameFontName[] = "namefont";
constexpr char FontTag[] = "Font";
constexpr char CharFontTag[] = "CharFont";

// The name is a template argument so that the function needs only the command, the form in which
// it is handed to CheckRead.
template <const char *Name> int32_t ReadSize(const TCmdData &cmd)
{
    RequireParams(cmd, 1, Name, "No size specified.");
    return SizeParam(cmd.Params.at(0));
}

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

// The endings "sz" and "size" are two spellings of one command, with the same handler and check. A
// new command needs its check here beside its handler, reading the parameters the same way.
QList<TCommandEntry> TFontCommands::Entries()
{
    constexpr auto fontSize = &CheckRead<ReadSize<FontSizeName>>;
    constexpr auto charFontSize = &CheckRead<ReadSize<CharFontSizeName>>;
    return {
        { "font", &Font, &CheckFace<FontName, FontTag> },
        { "fontsz", &FontSize, fontSize },
        { "fontsize", &FontSize, fontSize },
        { "fontcolor", &FontColor, &CheckRead<ReadColor<FontColorName>> },
        { "charfont", &CharFont, &CheckFace<CharFontName, CharFontTag> },
        { "charfontsize", &CharFontSize, charFontSize },
        { "charfontsz", &CharFontSize, charFontSize },
        { "charfontcolor", &CharFontColor, &CheckRead<ReadColor<CharFontColorName>> },
        { "namefont", &NameFont, &CheckFace<NameFontName, FontTag> },
        { "namefontsize", &NameFontSize, fontSize },
        { "namefontsz", &NameFontSize, fontSize },
        { "namefontcolor", &NameFontColor, &CheckRead<ReadColor<FontColorName>> },
    };
}

// True when the face exists and all was stored in target, false when the face is missing. It may
// also throw with target partly changed, so a caller working on a copy has to store the copy in
// that case too.
bool TFontCommands::SetFace(
    TStoryPlayer &p, const TCmdData &cmd, const char *name, const char *tag, TFont &target)
{
    const TFaceParams r = ReadFace(cmd, name);
    if (!TFontManager::FontExists(r.Face)) {
        p.MissingFile(QLatin1String(tag), r.Face);
        // Target is untouched here: size and colour are not applied without their face, and an
        // error found in them is dropped.
        return false;
    }
    target.Name = r.Face;
    if (r.Size) {
        target.Size = *r.Size;
    }
    if (r.Color) {
        target.Color = *r.Color;
    }
    // Raised only now, after the good values were stored: "Arial, 12, zzz" leaves Arial at size 12
    // in target and then fails.
    if (!r.Error.isEmpty()) {
        throw EQivError(r.Error);
    }
    return true;
}

// Narration's font goes to the menu as well as to the running text; the name line keeps its own.
// After a missing face or an error nothing is passed on.
TRunState TFontCommands::Font(TStoryPlayer &p, const TCmdData &cmd)
{
    if (SetFace(p, cmd, FontName, FontTag, p.FTextFont)) {
        p.FMenuBox->SetFont(p.FTextFont);
        p.FTextBox->FScroller.SetFont(p.FTextFont);
    }
    return rsRunning;
}

// Speech shares its font with the speaker's name line, so a charfont overrides an earlier
// namefont. The menu is not affected.
TRunState TFontCommands::CharFont(TStoryPlayer &p, const TCmdData &cmd)
{
    if (SetFace(p, cmd, CharFontName, CharFontTag, p.FCharFont)) {
        p.FTextBox->SetNameFont(p.FCharFont);
        p.FTextBox->FScroller.SetFont(p.FCharFont);
    }
    return rsRunning;
}

TRunState TFontCommands::NameFont(TStoryPlayer &p, const TCmdData &cmd)
{
    // A copy: SetFace changes only this local font, and nothing shows until SetNameFont hands it
    // back.
    TFont name = p.FTextBox->NameFont();
    // The name is stored even when a later parameter fails.
    try {
        SetFace(p, cmd, NameFontName, FontTag, name);
    } catch (const EQivError &) {
        p.FTextBox->SetNameFont(name);
        throw;
    }
    // After a missing face the copy is unchanged, so this sets the same font again.
    p.FTextBox->SetNameFont(name);
    return rsRunning;
}

TRunState TFontCommands::FontSize(TStoryPlayer &p, const TCmdData &cmd)
{
    // Read before the first assignment, so that a bad size changes none of the three fonts.
    const int32_t size = ReadSize<FontSizeName>(cmd);
    p.FTextFont.Size = size;
    // Changes the size alone in the font the menu already has; its face and colour stay, where
    // SetFont would replace all of them.
    p.FMenuBox->FontForChange().Size = size;
    p.FTextBox->FScroller.FontForChange().Size = size;
    return rsRunning;
}

TRunState TFontCommands::FontColor(TStoryPlayer &p, const TCmdData &cmd)
{
    const TColor color = ReadColor<FontColorName>(cmd);
    p.FTextFont.Color = color;
    p.FMenuBox->FontForChange().Color = color;
    p.FTextBox->FScroller.FontForChange().Color = color;
    return rsRunning;
}

// Changes the kept speech font, the name line and the running text, but not the menu, just as
// CharFont does.
TRunState TFontCommands::CharFontSize(TStoryPlayer &p, const TCmdData &cmd)
{
    const int32_t size = ReadSize<CharFontSizeName>(cmd);
    p.FCharFont.Size = size;
    p.FTextBox->NameFontForChange().Size = size;
    p.FTextBox->FScroller.FontForChange().Size = size;
    return rsRunning;
}

TRunState TFontCommands::CharFontColor(TStoryPlayer &p, const TCmdData &cmd)
{
    const TColor color = ReadColor<CharFontColorName>(cmd);
    p.FCharFont.Color = color;
    p.FTextBox->NameFontForChange().Color = color;
    p.FTextBox->FScroller.FontForChange().Color = color;
    return rsRunning;
}

TRunState TFontCommands::NameFontSize(TStoryPlayer &p, const TCmdData &cmd)
{
    // The right side of an assignment is evaluated first, so a bad size throws before the name
    // font is opened for change.
    p.FTextBox->NameFontForChange().Size = ReadSize<FontSizeName>(cmd);
    return rsRunning;
}

// FCharFont keeps its own colour, so the next charfont or charfontcolor command replaces the one
// set here.
TRunState TFontCommands::NameFontColor(TStoryPlayer &p, const TCmdData &cmd)
{
    p.FTextBox->NameFontForChange().Color = ReadColor<FontColorName>(cmd);
    return rsRunning;
}

// Fonts: the faces, sizes and colours of narration, of character speech and of the
// speaker's name line, and which of the text window's and the menu's fonts each command
// passes them on to.
#include "PlayerCommands.h"
#include "StoryPlayer.h"
#include "TypeUtils.h"

namespace {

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

} // namespace

void TFontCommands::Register(TStoryPlayer &player)
{
    RegisterEntries(player, *player.FCommands,
        {
            { "font", &Font },
            { "fontsz", &FontSize },
            { "fontsize", &FontSize },
            { "fontcolor", &FontColor },
            { "charfont", &CharFont },
            { "charfontsize", &CharFontSize },
            { "charfontsz", &CharFontSize },
            { "charfontcolor", &CharFontColor },
            { "namefont", &NameFont },
            { "namefontsize", &NameFontSize },
            { "namefontsz", &NameFontSize },
            { "namefontcolor", &NameFontColor },
        });
}

// A bad size or colour fails after what came before it was stored in target.
bool TFontCommands::SetFace(
    TStoryPlayer &p, const TCmdData &cmd, const char *name, const char *tag, TFont &target)
{
    RequireParams(cmd, 1, name, "No font specified.");
    const QString &face = cmd.Params.at(0);
    if (!TFontManager::FontExists(face)) {
        p.MissingFile(QLatin1String(tag), face);
        return false;
    }
    target.Name = face;
    if (cmd.Params.size() > 1) {
        target.Size = SizeParam(cmd.Params.at(1));
    }
    if (cmd.Params.size() > 2) {
        target.Color = ColorParam(cmd.Params.at(2));
    }
    return true;
}

int TFontCommands::Font(TStoryPlayer &p, const TCmdData &cmd)
{
    if (SetFace(p, cmd, "font", "Font", p.FTextFont)) {
        p.FMenuBox->SetFont(p.FTextFont);
        p.FTextBox->FScroller.SetFont(p.FTextFont);
    }
    return rsRunning;
}

int TFontCommands::CharFont(TStoryPlayer &p, const TCmdData &cmd)
{
    if (SetFace(p, cmd, "charfont", "CharFont", p.FCharFont)) {
        p.FTextBox->SetNameFont(p.FCharFont);
        p.FTextBox->FScroller.SetFont(p.FCharFont);
    }
    return rsRunning;
}

int TFontCommands::NameFont(TStoryPlayer &p, const TCmdData &cmd)
{
    TFont name = p.FTextBox->NameFont();
    // The name is stored even when a later parameter fails.
    try {
        SetFace(p, cmd, "namefont", "Font", name);
    } catch (const EQivError &) {
        p.FTextBox->SetNameFont(name);
        throw;
    }
    p.FTextBox->SetNameFont(name);
    return rsRunning;
}

int TFontCommands::FontSize(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "fontsize", "No size specified.");
    const int32_t size = SizeParam(cmd.Params.at(0));
    p.FTextFont.Size = size;
    p.FMenuBox->FontForChange().Size = size;
    p.FTextBox->FScroller.FontForChange().Size = size;
    return rsRunning;
}

int TFontCommands::FontColor(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "fontcolor", "No color specified.");
    const TColor color = ColorParam(cmd.Params.at(0));
    p.FTextFont.Color = color;
    p.FMenuBox->FontForChange().Color = color;
    p.FTextBox->FScroller.FontForChange().Color = color;
    return rsRunning;
}

int TFontCommands::CharFontSize(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "charfontsize", "No size specified.");
    const int32_t size = SizeParam(cmd.Params.at(0));
    p.FCharFont.Size = size;
    p.FTextBox->NameFontForChange().Size = size;
    p.FTextBox->FScroller.FontForChange().Size = size;
    return rsRunning;
}

int TFontCommands::CharFontColor(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "charfontcolor", "No color specified.");
    const TColor color = ColorParam(cmd.Params.at(0));
    p.FCharFont.Color = color;
    p.FTextBox->NameFontForChange().Color = color;
    p.FTextBox->FScroller.FontForChange().Color = color;
    return rsRunning;
}

// The name-line commands report with the words of fontsize and fontcolor.
int TFontCommands::NameFontSize(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "fontsize", "No size specified.");
    p.FTextBox->NameFontForChange().Size = SizeParam(cmd.Params.at(0));
    return rsRunning;
}

int TFontCommands::NameFontColor(TStoryPlayer &p, const TCmdData &cmd)
{
    RequireParams(cmd, 1, "fontcolor", "No color specified.");
    p.FTextBox->NameFontForChange().Color = ColorParam(cmd.Params.at(0));
    return rsRunning;
}

// The registration of command groups and the parameter checks they share.
#include "PlayerCommands.h"

#include "CommandHandlers.h"

// Binds table entries to one player as handlers in the command manager, and words the errors
// parameter checks throw.
void RegisterEntries(
    TStoryPlayer &player, TCommandManager &commands, std::initializer_list<TCommandEntry> entries)
{
    for (const TCommandEntry &entry : entries) {
        const TPlayerHandler handler = entry.Handler;
        // The lambda copies handler but refers to player, which must outlive any call of it.
        commands.RegisterHandler(QLatin1String(entry.Name),
            [&player, handler](const TCmdData &cmd) { return handler(player, cmd); });
    }
}

EQivError Illegal(const char *command, const char *text)
{
    // Both markers are filled in one pass, so a %2 inside command stays literal.
    return EQivError(
        QStringLiteral("Illegal \"%1\". %2").arg(QLatin1String(command), QLatin1String(text)));
}

void ThrowIllegal(const char *command, const char *text)
{
    throw Illegal(command, text);
}

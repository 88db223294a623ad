// The command registry: the first registration of a name, in any case, takes its calls.
#include "CommandHandlers.h"

void TCommandManager::RegisterHandler(const QString &name, TCommandHandler handler)
{
    // Taken before the append, so it is the position the new entry gets.
    const int index = Count();
    FHandlers.append(THandlerReg { name, std::move(handler) });
    const QString key = name.toCaseFolded();
    if (!FIndex.contains(key)) {
        FIndex.insert(key, index);
    }
    if (!FExact.contains(name)) {
        // A new spelling gets the index of the first registration: "Show" at 0 and then "SHOW" at
        // 1 leaves both spellings at 0, and entry 1 is only reachable through Handler(1).
        FExact.insert(name, FIndex.value(key));
    }
}

int TCommandManager::IndexOf(const QString &name) const
{
    const auto exact = FExact.constFind(name);
    if (exact != FExact.constEnd()) {
        return *exact;
    }
    return FIndex.value(name.toCaseFolded(), -1);
}

TRunState TCommandManager::Execute(const TCmdData &cmd) const
{
    const int index = IndexOf(cmd.Name);
    if (index >= 0) {
        return FHandlers.at(index).Handler(cmd);
    }
    if (FDefaultHandler) {
        return FDefaultHandler(cmd);
    }
    return rsRunning;
}

// The command registry: the first registration of a name, in any case, takes its calls.
#include "CommandHandlers.h"

void TCommandManager::RegisterHandler(const QString &name, TCommandHandler handler)
{
    const int index = Count();
    FHandlers.append(THandlerReg { name, std::move(handler) });
    const QString key = name.toCaseFolded();
    if (!FIndex.contains(key)) {
        FIndex.insert(key, index);
    }
    if (!FExact.contains(name)) {
        FExact.insert(name, FIndex.value(key));
    }
}

TRunState TCommandManager::Execute(const TCmdData &cmd) const
{
    const auto exact = FExact.constFind(cmd.Name);
    if (exact != FExact.constEnd()) {
        return FHandlers.at(*exact).Handler(cmd);
    }
    const auto it = FIndex.constFind(cmd.Name.toCaseFolded());
    if (it != FIndex.constEnd()) {
        return FHandlers.at(*it).Handler(cmd);
    }
    if (FDefaultHandler) {
        return FDefaultHandler(cmd);
    }
    return rsRunning;
}

// The command registry: script commands are registered by name and dispatched to their
// handlers without regard to the case of the name; the first registration of a name wins.
#pragma once

#include <functional>

#include <QHash>
#include <QList>

#include "QivEngine.h"

using TCommandHandler = std::function<TRunState(const TCmdData &)>;

struct THandlerReg
{
    QString Name;
    TCommandHandler Handler;
};

class TCommandManager
{
public:
    void RegisterHandler(const QString &name, TCommandHandler handler);

    void SetDefaultHandler(TCommandHandler handler) { FDefaultHandler = std::move(handler); }

    // Calls the handler registered under cmd.Name (or the default one) and returns its result.
    TRunState Execute(const TCmdData &cmd) const;

    // The index of the handler a name calls: its first registration, in any case; -1 when
    // the default handler takes it.
    int IndexOf(const QString &name) const;

    int Count() const { return static_cast<int>(FHandlers.size()); }

    const THandlerReg &Handler(int index) const { return FHandlers.at(index); }

private:
    QList<THandlerReg> FHandlers;
    TCommandHandler FDefaultHandler;
    // Case-folded name -> index of its first registration.
    QHash<QString, int> FIndex;
    // Each registered spelling -> the same index; most scripts write names as registered,
    // which spares the case folding.
    QHash<QString, int> FExact;
};

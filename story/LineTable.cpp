// The script as the step runs it: line kinds and commands made ready, once per load.
#include "LineTable.h"

#include <algorithm>
#include <bit>

TLineKinds::TLineKinds(const QStringList &lines)
    : FLines(lines)
    , FKinds(std::make_unique<std::atomic<uint8_t>[]>(static_cast<size_t>(lines.size())))
{ }

TLineKind TLineKinds::Kind(int line) const
{
    std::atomic<uint8_t> &known = FKinds[static_cast<size_t>(line)];
    uint8_t kind = known.load(std::memory_order_relaxed);
    if (kind == 0) {
        kind = static_cast<uint8_t>(LineKind(FLines.at(line), false)) + 1;
        known.store(kind, std::memory_order_relaxed);
    }
    return static_cast<TLineKind>(kind - 1);
}

TLineTable::TLineTable(const TQivParser &doc, const TCommandManager &registry,
    std::vector<const TCommandEntry *> entries)
    : FDoc(doc)
    , FRegistry(registry)
    , FEntries(std::move(entries))
{
    Q_ASSERT(static_cast<int>(FEntries.size()) == FRegistry.Count());
}

const TLineKinds &TLineKinds::Of(const TScript &script)
{
    const TScriptCompanion &kinds = script.Companion(
        [](const TScript &s) { return std::make_unique<TLineKinds>(s.Lines()); });
    Q_ASSERT(dynamic_cast<const TLineKinds *>(&kinds));
    return static_cast<const TLineKinds &>(kinds);
}

void TLineTable::Rebuild()
{
    FScript = FDoc.Script();
    const auto lines = static_cast<size_t>(FScript->LineCount());
    FKinds = &TLineKinds::Of(*FScript);
    // A short script keeps every one of its commands.
    FSlots = std::vector<TSlot>(std::bit_ceil(std::clamp<size_t>(lines, 1, MaxKept)));
}

TLineKind TLineTable::Kind(int line, bool inTextBlock)
{
    Sync();
    const TLineKind kind = FKinds->Kind(line);
    // Only the text lines read differently inside a text block.
    return inTextBlock && kind == TLineKind::Character ? TLineKind::Narration : kind;
}

const TPreparedCommand &TLineTable::Command(int line)
{
    Sync();
    TSlot &slot = FSlots[static_cast<size_t>(line) & (FSlots.size() - 1)];
    if (slot.Line != line) {
        slot.Line = -1;
        slot.Command.reset();
        ParseCommand(FScript->Lines().at(line), FSplit);
        slot.Command = Prepare(FSplit);
        slot.Line = line;
    }
    return *slot.Command;
}

qsizetype TLineTable::KeptCommands() const
{
    // Those of lines gone are freed when the step next asks for a line.
    if (FScript != FDoc.Script()) {
        return 0;
    }
    return std::count_if(
        FSlots.cbegin(), FSlots.cend(), [](const TSlot &slot) { return slot.Line >= 0; });
}

int TLineTable::FindLabel(const QString &label) const
{
    return FScript->FindLabel(label);
}

TPreparedPtr TLineTable::Prepare(const TCmdData &cmd) const
{
    // The registry decides which handler a name calls, as it does for commands run by name.
    const int index = FRegistry.IndexOf(cmd.Name);
    const TCommandEntry *entry = index < 0 ? nullptr : FEntries.at(static_cast<size_t>(index));
    if (entry && entry->Prepare) {
        if (TPreparedPtr prepared = entry->Prepare(cmd, *this)) {
            return prepared;
        }
    }
    return std::make_unique<TPreparedHandler>(cmd, entry ? entry->Handler : &UnrecognizedCommand);
}

// The script as the step runs it: line kinds and commands made ready, once per load.
#include "LineTable.h"

#include <algorithm>
#include <bit>

TLineTable::TLineTable(const TQivParser &doc, const TCommandManager &registry,
    std::vector<const TCommandEntry *> entries)
    : FDoc(doc)
    , FRegistry(registry)
    , FEntries(std::move(entries))
{
    Q_ASSERT(static_cast<int>(FEntries.size()) == FRegistry.Count());
}

void TLineTable::Rebuild()
{
    FGeneration = FDoc.Generation();
    const auto lines = static_cast<size_t>(FDoc.LineCount());
    FKinds.assign(lines, 0);
    // A short script keeps every one of its commands.
    FSlots = std::vector<TSlot>(std::bit_ceil(std::clamp<size_t>(lines, 1, MaxKept)));
}

TLineKind TLineTable::Kind(int line, bool inTextBlock)
{
    Sync();
    uint8_t &known = FKinds[static_cast<size_t>(line)];
    if (known == 0) {
        known = static_cast<uint8_t>(LineKind(FDoc.Lines().at(line), false)) + 1;
    }
    const auto kind = static_cast<TLineKind>(known - 1);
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
        ParseCommand(FDoc.Lines().at(line), FSplit);
        slot.Command = Prepare(FSplit);
        slot.Line = line;
    }
    return *slot.Command;
}

qsizetype TLineTable::KeptCommands() const
{
    // Those of lines gone are freed when the step next asks for a line.
    if (FGeneration != FDoc.Generation()) {
        return 0;
    }
    return std::count_if(
        FSlots.cbegin(), FSlots.cend(), [](const TSlot &slot) { return slot.Line >= 0; });
}

int TLineTable::FindLabel(const QString &label) const
{
    return FDoc.FindLabel(label);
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

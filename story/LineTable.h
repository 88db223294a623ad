// The script as the step runs it: each line's kind read once, and each command line split,
// its handler found and its parameters read once, rather than at every run of the line.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <QStringList>

#include "CommandHandlers.h"
#include "PlayerCommands.h"
#include "QivEngine.h"
#include "StoryLines.h"

// The kind of each line outside a text block, read as the lines first run: until then a line
// costs one byte. Made once per script and kept beside it, it serves every player of that
// script, from several threads, since each one that reads a line writes the same kind.
class TLineKinds final : public TScriptCompanion
{
public:
    explicit TLineKinds(const QStringList &lines);

    TLineKind Kind(int line) const;

    // Those of script, made by the first to ask.
    static const TLineKinds &Of(const TScript &script);

private:
    // The script's own, which outlive this.
    const QStringList &FLines;
    // 1 + the line's kind; 0 until the line is first read.
    std::unique_ptr<std::atomic<uint8_t>[]> FKinds;
};

// Built anew whenever the document takes another script (a load, a reload, lines set): the
// line kinds are the script's own, the commands are made ready line by line as they first run
// for this player's registry. The commands kept ready are capped, so a long story does not
// keep what every line it ran was made into.
//
// The table changes only when it is asked for a line, never while a command it returned
// runs: a wait inside a command lets the window work, a reload included, and the command
// goes on unharmed.
class TLineTable final : private TCommandPreparer
{
public:
    // entries: the table entry of each of the registry's handlers, by the registry's index.
    TLineTable(const TQivParser &doc, const TCommandManager &registry,
        std::vector<const TCommandEntry *> entries);

    // How the step reads the line: LineKind's answer.
    TLineKind Kind(int line, bool inTextBlock);
    // The command line at line made ready; valid until the next call.
    const TPreparedCommand &Command(int line);

    // Commands kept ready at the most. A line's place among them is its index modulo this,
    // so the lines of a loop up to this long are all kept together.
    static constexpr int MaxKept = 16384;

    // How many commands are kept ready now.
    qsizetype KeptCommands() const;

private:
    // Builds the table anew when the document took another script.
    void Sync()
    {
        if (FScript != FDoc.Script()) {
            Rebuild();
        }
    }

    void Rebuild();
    int FindLabel(const QString &label) const override;
    TPreparedPtr Prepare(const TCmdData &cmd) const override;

    const TQivParser &FDoc;
    const TCommandManager &FRegistry;
    std::vector<const TCommandEntry *> FEntries;
    // The script the table was built for, held so that the commands made ready from it stay
    // whole until the table is next asked; none at first.
    TScript::TPtr FScript;
    const TLineKinds *FKinds = nullptr;

    struct TSlot
    {
        // The line the command belongs to, -1 for none.
        int Line = -1;
        TPreparedPtr Command;
    };

    // A power of two long, no longer than the script needs.
    std::vector<TSlot> FSlots;
    // The split of the line being made ready; kept so that its storage serves the next one.
    TCmdData FSplit;
};

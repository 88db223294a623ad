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
// costs one byte. Players that opened copies of one loaded document may share it from several
// threads, since each one that reads a line writes the same kind.
class TLineKinds
{
public:
    explicit TLineKinds(const QStringList &lines);

    TLineKind Kind(int line);

    // Whether these are the kinds of lines: the very list, not only equal lines.
    bool IsFor(const QStringList &lines) const { return FLines.isSharedWith(lines); }

private:
    QStringList FLines;
    // 1 + the line's kind; 0 until the line is first read.
    std::unique_ptr<std::atomic<uint8_t>[]> FKinds;
};

// Built anew whenever the document's lines change (a load, a reload, lines set), line by
// line as the lines first run: until then a line costs one byte. The commands kept ready are
// capped, so a long story does not keep what every line it ran was made into.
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

    // Reads the line kinds from other's table, which serves a copy of the same loaded lines,
    // so that they are kept once.
    void ShareKinds(TLineTable &other);

private:
    // Builds the table anew when the document's lines changed.
    void Sync()
    {
        if (FGeneration != FDoc.Generation()) {
            Rebuild();
        }
    }

    // kinds: those of another table for the same lines; none makes its own.
    void Rebuild(std::shared_ptr<TLineKinds> kinds = nullptr);
    int FindLabel(const QString &label) const override;
    TPreparedPtr Prepare(const TCmdData &cmd) const override;

    const TQivParser &FDoc;
    const TCommandManager &FRegistry;
    std::vector<const TCommandEntry *> FEntries;
    // The document's generation the table was built for; none at first.
    quint64 FGeneration = UINT64_MAX;
    std::shared_ptr<TLineKinds> FKinds;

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

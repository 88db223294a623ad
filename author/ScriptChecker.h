// The check's walk over the expanded lines: each read as the step would read it, each
// command's own check run, the files it names looked up, read and decoded once, and the
// findings in the order playing meets them. ScriptCheck.cpp alone uses it.
#pragma once

#include <future>
#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include "FileFindings.h"
#include "FindingKinds.h"
#include "PlayerCommands.h"
#include "QivEngine.h"
#include "QivErrors.h"
#include "ScriptScans.h"
#include "ScriptWarnings.h"
#include "StoryLines.h"
#include "TextMarkup.h"

namespace ScriptCheckWalk {

using enum TFindingKind;

// A problem or a warning at a line of the expanded script.
struct TFinding
{
    int Line = 0;
    QString Message;
    TFindingKind Kind = BadParameter;
    // A picture still being decoded: what it gives stands here once it is known. It stands
    // as a problem until then.
    int Pending = -1;
    // What a file the line names gave: the file's kind.
    std::optional<TFileKind> File = std::nullopt;
};

// A failure that ends the check of a command under a row of its own, where any other
// failure is a parameter the command refuses.
class ECheckFailure : public EQivError
{
public:
    ECheckFailure(TFindingKind kind, QString message)
        : EQivError(std::move(message))
        , Kind(kind)
    { }

    TFindingKind Kind;
};

// A label a command names, with how the jump comes about.
struct TNamedJump
{
    int Line = 0;
    QString Label;
    // An item or a button: the jump comes when it is chosen or clicked, at another line.
    bool Later = false;
    bool Call = false;
};

// A file or a font face a command names, at its line.
struct TNamedUse
{
    int Line = 0;
    TResourceFile File;
};

inline QString PoseKey(const QString &character, const QString &pose)
{
    return character.toCaseFolded() + QLatin1Char('\n') + pose.toCaseFolded();
}

// Walks the expanded script once, in document order, as the step would read it.
class TScriptChecker final : public TCommandCheck
{
public:
    // Check: every problem and warning. Gather: only the labels and characters that
    // commands name, without looking anything up; GatherFiles: their files and faces too.
    enum class TMode
    {
        Check,
        Gather,
        GatherFiles,
    };

    explicit TScriptChecker(const TQivParser &doc, TMode mode = TMode::Check)
        : FDoc(doc)
        , FGather(mode != TMode::Check)
        , FGatherFiles(mode == TMode::GatherFiles)
        , FFaces(doc.FontsFolder())
    {
        // The first registration of a name wins, as in the player.
        for (const TCommandEntry &entry : CommandTable()) {
            const QString name = QString::fromLatin1(entry.Name).toCaseFolded();
            if (!FChecks.contains(name)) {
                FChecks.insert(name, &entry);
            }
        }
    }

    // Problems and warnings, in the order they were found.
    QList<TFinding> Run()
    {
        if (!FGather) {
            FCast.Read(FDoc.Lines());
        }
        bool inTextBlock = false;
        int blockOpened = -1;
        for (FLine = 0; FLine < FDoc.LineCount(); ++FLine) {
            if (!inTextBlock) {
                blockOpened = FLine;
            }
            const QString &line = FDoc.Lines().at(FLine);
            switch (LineKind(line, inTextBlock)) {
            case TLineKind::Skip:
                CheckLabelLine(line);
                break;
            case TLineKind::Command:
                ParseCommand(line, FCmd);
                CheckCommand(FCmd);
                break;
            case TLineKind::BlockOpen:
                inTextBlock = true;
                break;
            case TLineKind::BlockClose:
                if (!inTextBlock) {
                    Problem(BlockClose, QStringLiteral("Invalid text block close!"));
                }
                inTextBlock = false;
                break;
            case TLineKind::Narration:
                ShowsText(line);
                break;
            case TLineKind::Character:
                inTextBlock = CheckCharacterLine(line);
                break;
            }
        }
        if (inTextBlock && !FGather) {
            FLine = blockOpened;
            Warn(UnclosedBlock,
                QStringLiteral("The text block opened here is never closed with \"-:\": every "
                               "line after it is read as text."));
        }
        return Resolved();
    }

    // What the gathering walk found, in script order.
    const QList<TNamedJump> &Jumps() const { return FJumps; }

    const QList<TNamedUse> &Uses() const { return FUses; }

    const QHash<QString, int> &FirstRegistrations() const { return FFirstRegistration; }

    const TQivParser &Document() const override { return FDoc; }

    void NeedLabel(const QString &label, TLabelMessage missing) override
    {
        if (FGather) {
            const bool later
                = FCommand == QLatin1String("item") || FCommand == QLatin1String("button");
            FJumps.append({ FLine, label, later, FCommand == QLatin1String("call") });
        } else if (FDoc.FindLabel(label) < 0) {
            Problem(LabelNotFound, missing(label));
        }
    }

    void FindFile(const TResourceFile &file) override
    {
        Q_ASSERT(Declared(file));
        if (FGather) {
            if (FGatherFiles) {
                FUses.append({ FLine, file });
            }
            return;
        }
        Report(State(file).Found, file.Kind);
    }

    void ReadFile(const TResourceFile &file) override
    {
        if (FGather) {
            return;
        }
        TFileState &state = State(file);
        if (!state.Found.Problem.Text.isEmpty()) {
            return;
        }
        if (!state.Read) {
            QString picture;
            state.Reading = ReadFindings(file, &picture);
            state.Read = true;
            if (!picture.isEmpty()) {
                state.Decoding = Decode(picture);
            }
        }
        if (state.Decoding >= 0) {
            FProblems.append({ FLine, QString(), BadPicture, state.Decoding, file.Kind });
        } else {
            Report(state.Reading, file.Kind);
        }
    }

    void NeedCharacter(const QString &name) override
    {
        if (!FGather && !FRegistered.contains(name.toCaseFolded()) && NeverRegistered(name)) {
            throw ECheckFailure(Unregistered, CharacterNotRegisteredText(name));
        }
    }

    void RegistersCharacter(const QString &name) override
    {
        const QString key = name.toCaseFolded();
        FRegistered.insert(key);
        if (FGather && !FFirstRegistration.contains(key)) {
            FFirstRegistration.insert(key, FLine);
        }
    }

    void DefinesPose(
        const QString &character, const QString &pose, const TResourceFile &picture) override
    {
        Q_ASSERT(Declared(picture));
        if (FGatherFiles) {
            FUses.append({ FLine, picture });
        } else if (!FGather) {
            FPosePictures.insert(PoseKey(character, pose), picture);
        }
    }

    void ShowsText(const QString &text) override
    {
        if (FGather) {
            return;
        }
        try {
            CheckMarkupText(text);
        } catch (const EQivError &e) {
            Problem(Markup, e.Message());
        }
        for (const QString &warning : MarkupWarnings(text)) {
            Warn(DroppedMarkup, warning);
        }
    }

    void CheckTail(const TCmdData &tail) override { CheckCommand(tail); }

    // Worded as the error box words it.
    void Problem(TFindingKind kind, const QString &message) override
    {
        Record(kind, WithFullStop(message));
    }

    void Warn(TFindingKind kind, const QString &message) override
    {
        AddWarning(kind, message, std::nullopt);
    }

    TFileFindings FoundFindings(const TResourceFile &file, bool otherExtensions = false)
    {
        return ::FoundFindings(file, FFaces, otherExtensions);
    }

private:
    // Whether the command being checked declares the file among those its parameters name
    // (a file a character line reads was declared by the pose that named it).
    bool Declared(const TResourceFile &file) const
    {
        return !FEntry
            || std::any_of(FEntry->Files.cbegin(), FEntry->Files.cend(),
                [&](const TFileParam &param) { return file.NamedBy(param); });
    }

    void Report(const TFileFindings &findings, TFileKind kind)
    {
        if (!findings.Problem.Text.isEmpty()) {
            Record(findings.Problem.Kind, WithFullStop(findings.Problem.Text), kind);
        }
        if (!findings.Warning.Text.isEmpty()) {
            AddWarning(findings.Warning.Kind, findings.Warning.Text, kind);
        }
    }

    // A line may have several warnings, each once.
    void AddWarning(TFindingKind kind, const QString &message, std::optional<TFileKind> file)
    {
        Q_ASSERT(IsWarning(kind));
        if (FGather) {
            return;
        }
        for (qsizetype i = FProblems.size() - 1; i >= 0 && FProblems.at(i).Line == FLine; --i) {
            if (IsWarning(FProblems.at(i).Kind) && FProblems.at(i).Message == message) {
                return;
            }
        }
        FProblems.append({ FLine, message, kind, -1, file });
    }

    // What a file gives, each part found once: a story names the same picture many times.
    struct TFileState
    {
        TFileFindings Found;
        bool Read = false;
        TFileFindings Reading;
        // The picture's decoding, an index into FDecoded; -1 when there is none.
        int Decoding = -1;
    };

    TFileState &State(const TResourceFile &file)
    {
        // Built in a buffer kept between calls: a file named again costs no allocation. The
        // kind and the lookup give the extensions; the tag words the missing-file problem.
        FKey.resize(0);
        FKey += file.Tag;
        FKey += QChar(0);
        FKey += file.Folder;
        FKey += QChar(0);
        FKey += file.Name;
        FKey += QChar(0);
        FKey += QChar(u'0' + static_cast<int>(file.Kind));
        FKey += QChar(u'0' + static_cast<int>(file.Lookup));
        auto found = FFiles.find(FKey);
        if (found == FFiles.end()) {
            TFileState state;
            state.Found = FoundFindings(file, true);
            found = FFiles.insert(FKey, state);
        }
        return *found;
    }

    void CheckCommand(const TCmdData &cmd)
    {
        auto entry = FChecks.constFind(cmd.Name.toCaseFolded());
        if (entry == FChecks.constEnd()) {
            // Playing logs this line and goes on: no error box, no full stop.
            Record(UnknownCommand, UnrecognizedCommandText(cmd));
            return;
        }
        if (!(*entry)->Check) {
            return;
        }
        // A condition's command is checked inside it: its entry holds while it is. Only
        // gathering asks for its name.
        const TCommandEntry *outerEntry = std::exchange(FEntry, *entry);
        const QString outer = FGather ? std::exchange(FCommand, entry.key()) : QString();
        try {
            (*entry)->Check(cmd, *this);
        } catch (const ECheckFailure &e) {
            Problem(e.Kind, e.Message());
        } catch (const EQivError &e) {
            Problem(BadParameter, e.Message());
        }
        if (FGather) {
            FCommand = outer;
        }
        FEntry = outerEntry;
    }

    // Playing stops a line at its first failure: a line has one problem at most. A picture
    // still decoding may turn out to be the first; Resolved then drops what follows it.
    void Record(
        TFindingKind kind, const QString &message, std::optional<TFileKind> file = std::nullopt)
    {
        Q_ASSERT(!IsWarning(kind));
        for (qsizetype i = FProblems.size() - 1; i >= 0 && FProblems.at(i).Line == FLine; --i) {
            if (!IsWarning(FProblems.at(i).Kind) && FProblems.at(i).Pending < 0) {
                return;
            }
        }
        FProblems.append({ FLine, message, kind, -1, file });
    }

    // Decoding takes most of a check's time: pictures are decoded on a few threads while the
    // walk goes on, and what each gives takes its place among the findings at the end. The
    // paths are found before, on this thread, which alone lists folders.
    int Decode(const QString &path)
    {
        if (!FDecoders) {
            FDecoders = std::make_unique<QThreadPool>();
            // Each decoding may take up to the decoder's limit of memory.
            FDecoders->setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 4));
        }
        auto promise = std::make_shared<std::promise<TFileFindings>>();
        FDecoded.push_back(promise->get_future().share());
        FDecoders->start([promise, path] {
            try {
                promise->set_value(DecodeFindings(path));
            } catch (...) {
                // Handed on, to come out where the findings are read.
                promise->set_exception(std::current_exception());
            }
        });
        return static_cast<int>(FDecoded.size()) - 1;
    }

    // The findings with each picture's in its place, one problem a line (the first that
    // playing meets) and each warning once.
    QList<TFinding> Resolved()
    {
        if (FDecoded.empty()) {
            return std::move(FProblems);
        }
        QList<TFinding> resolved;
        resolved.reserve(FProblems.size());
        std::vector<bool> failed(static_cast<size_t>(FDoc.LineCount()) + 1);
        auto add = [&](const TFinding &finding) {
            const int line = finding.Line;
            if (IsWarning(finding.Kind)) {
                for (qsizetype i = resolved.size() - 1; i >= 0 && resolved.at(i).Line == line;
                     --i) {
                    if (IsWarning(resolved.at(i).Kind)
                        && resolved.at(i).Message == finding.Message) {
                        return;
                    }
                }
                resolved.append(finding);
            } else if (!failed[static_cast<size_t>(line)]) {
                failed[static_cast<size_t>(line)] = true;
                resolved.append(finding);
            }
        };
        for (const TFinding &finding : std::as_const(FProblems)) {
            if (finding.Pending < 0) {
                add(finding);
                continue;
            }
            const TFileFindings &decoded = FDecoded.at(static_cast<size_t>(finding.Pending)).get();
            if (!decoded.Problem.Text.isEmpty()) {
                add({ finding.Line, WithFullStop(decoded.Problem.Text), decoded.Problem.Kind, -1,
                    finding.File });
            }
            if (!decoded.Warning.Text.isEmpty()) {
                add({ finding.Line, decoded.Warning.Text, decoded.Warning.Kind, -1, finding.File });
            }
        }
        FProblems.clear();
        return resolved;
    }

    // Whether no run of the story can have registered the character when the line runs: no
    // @char names it before the line, and either none names it at all, or the story cannot
    // come back to the line once it has passed the first that does (no jump from there or
    // after to a label at or before the line, no item or button that leads there, no call
    // before the line to return from).
    bool NeverRegistered(const QString &name)
    {
        if (!FCastOrder) {
            FCastOrder = std::make_unique<TCastOrder>(FDoc);
        }
        return FCastOrder->NeverRegistered(name.toCaseFolded(), FLine);
    }

    // Where the script registers its characters and where it can jump back to, found by
    // one gathering walk, the first time a line needs a character not registered before it.
    class TCastOrder
    {
    public:
        explicit TCastOrder(const TQivParser &doc)
        {
            TScriptChecker gather(doc, TMode::Gather);
            gather.Run();
            FFirst = gather.FirstRegistrations();
            // The earliest line each jump can lead to, over the jumps at a line and after.
            FEarliestFrom.assign(static_cast<size_t>(doc.LineCount()) + 1, INT_MAX);
            for (const TNamedJump &jump : gather.Jumps()) {
                const int target = doc.FindLabel(jump.Label);
                if (jump.Call) {
                    FFirstCall = std::min(FFirstCall, jump.Line);
                }
                if (target < 0) {
                    continue;
                }
                if (jump.Later) {
                    FEarliestLater = std::min(FEarliestLater, target);
                } else {
                    int &earliest = FEarliestFrom[static_cast<size_t>(jump.Line)];
                    earliest = std::min(earliest, target);
                }
            }
            for (size_t i = FEarliestFrom.size() - 1; i-- > 0;) {
                FEarliestFrom[i] = std::min(FEarliestFrom[i], FEarliestFrom[i + 1]);
            }
        }

        bool NeverRegistered(const QString &key, int line) const
        {
            const auto first = FFirst.constFind(key);
            if (first == FFirst.constEnd()) {
                return true;
            }
            return *first > line && FFirstCall >= line && FEarliestLater > line
                && FEarliestFrom[static_cast<size_t>(*first)] > line;
        }

    private:
        QHash<QString, int> FFirst;
        std::vector<int> FEarliestFrom;
        int FEarliestLater = INT_MAX;
        int FFirstCall = INT_MAX;
    };

    void CheckLabelLine(const QString &line)
    {
        if (!line.startsWith(QLatin1Char('#'))) {
            return;
        }
        const int first = FDoc.FindLabel(line.sliced(1));
        if (first != FLine) {
            const TLineOrigin where = FDoc.Origin(first);
            Problem(DuplicateLabel,
                QStringLiteral("Label \"%1\" is defined twice; jumps go to the first, at %2:%3.")
                    .arg(line.sliced(1), where.File, QString::number(where.Line + 1)));
        }
    }

    // True when the line opens a text block.
    bool CheckCharacterLine(const QString &line)
    {
        TCharacterLine parts;
        try {
            parts = SplitCharacterLine(line);
        } catch (const EQivError &e) {
            Problem(CharacterLine, e.Message());
            return false;
        }
        if (parts.Form == TCharacterLine::NoSpeaker) {
            return false;
        }
        if (!FGather) {
            const TFindingText cast = FCast.SpeakerWarning(parts);
            if (!cast.Text.isEmpty()) {
                Warn(cast.Kind, cast.Text);
            }
            // The line reads the picture of the pose that the script defined last before it,
            // and fails there before its text is shown.
            if (!FPosePictures.isEmpty()) {
                const auto pose = FPosePictures.constFind(PoseKey(parts.Name, parts.Pose));
                if (pose != FPosePictures.constEnd()) {
                    NeedFile(*pose);
                }
            }
        }
        if (parts.Form == TCharacterLine::Speech) {
            ShowsText(line.mid(parts.TextStart));
        }
        return parts.Form == TCharacterLine::Block;
    }

    const TQivParser &FDoc;
    const bool FGather;
    const bool FGatherFiles;
    int FLine = 0;
    TCmdData FCmd;
    // The case-folded name of the command being checked, and its entry.
    QString FCommand;
    const TCommandEntry *FEntry = nullptr;
    // Case-folded command name -> the entry registered first under it.
    QHash<QString, const TCommandEntry *> FChecks;
    QHash<QString, TFileState> FFiles;
    QString FKey;
    std::vector<std::shared_future<TFileFindings>> FDecoded;
    // Destroyed before the futures: it waits for the decodings still running.
    std::unique_ptr<QThreadPool> FDecoders;
    QList<TFinding> FProblems;
    QList<TNamedJump> FJumps;
    QList<TNamedUse> FUses;
    // Case-folded names of the characters registered so far, and where each is first.
    QSet<QString> FRegistered;
    QHash<QString, int> FFirstRegistration;
    // PoseKey -> the picture its last @pose so far names.
    QHash<QString, TResourceFile> FPosePictures;
    std::unique_ptr<TCastOrder> FCastOrder;
    TCastRegistry FCast;
    TKnownFaces FFaces;
};

} // namespace ScriptCheckWalk

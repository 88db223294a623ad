// What the explorer's report becomes: the lines no path reaches, the summary for the
// terminal, a JSON document, and a map of the story for Graphviz's dot.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "StoryExplorer.h"

class TQivParser;

// The lines and labels that no path played, one warning per stretch of them.
QList<TExploreFinding> UnreachedFindings(const TQivParser &doc, const TExploreReport &report);

// Whether the exploration found anything that fails it: unreached lines only when strict.
bool HasFindings(const TExploreReport &report, bool strict);

// "FILE:LINE: kind: message [path: 2,1,3]", warnings as "FILE:LINE: warning: unreached: ...".
QString FormatFinding(const TQivParser &doc, const TExploreFinding &finding, bool strict);

// The findings sorted by file and line, then the endings and the figures.
QString ExploreSummary(const TQivParser &doc, const TExploreReport &report, bool strict);

QByteArray ExploreJson(const TQivParser &doc, const TExploreReport &report, bool strict);

// Labels, the start and the endings as nodes; jumps, calls, conditions and choices as edges,
// the choices labelled with their captions. What no path reached is drawn grey and dashed.
QByteArray ExploreDot(const TQivParser &doc, const TExploreReport &report);

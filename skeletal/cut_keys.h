// The keys of a cut waiting in the paste buffer. A segment cut from a figure keeps its keys (its
// skeletal slot, its muscle and spine data) while it waits: the action's save writes them with
// the figure's own, so that pasted back they are still the action's, in its file too; pasted, the
// tree plays the action its new figure plays.
#pragma once

class Figure;
class Segment;
struct Action;

// The tree cut from the figure that waits in the paste buffer, when its keys are the action's
// (its segments played the action as they were cut: their skeletal keys lie in the action's
// loaded record, or the one the figure's segments play it from, or their muscle or spine keys are
// the action's); null otherwise, and for a copy.
Segment* CutTreeKeyedIn(Figure* figure, const Action* action);

// After a Paste placed `pasted` (with its subtree) in the figure: back in the figure it was cut
// from, playing the action its keys are of, it plays that action again as its other segments do;
// anywhere else its segments let go of the keys they held (another figure's, or another action's,
// which stay in their records) and take those the action the figure plays holds for their names.
void JoinPastedTreeToAction(Figure* figure, Segment* pasted);

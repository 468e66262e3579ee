// Changing a material tree the way the Material window does: a node replaced by a node of
// another type (keeping its name, its place and, for patterns, its operands), turbulence
// added to a pattern and taken off again.
#pragma once

#include "materials/attribute.h"

class TurbulenceAttribute;

// The node without a parent above a node.
Attribute* RootOf(Attribute* node);

// True when the node may become a node of that type where it stands. Blobby and Wave act
// on a whole surface and never take a place among a pattern's operands, so they fit roots
// only; the other types fit anywhere.
bool TypeFitsPlace(const Attribute* node, short type);

// Replaces target by a new node of `type` (Attribute, Checker, Gradient, Noise, Spherical,
// Blobby or Wave) that takes target's name and place: its parent's chain, or, for a root,
// every material-list node that held target. Checker, Gradient, Noise and Spherical keep
// target's two operands (target's blended children; new plain "ATTRIBUTE" nodes where it
// has none, and none are taken from a Blobby) and its turbulence when the new type takes
// one; a Blobby keeps target's first operand (or a new plain node) as the blobs' material.
// Target and whatever it had that the new node does not keep are destroyed. The new node
// is brought to `frame`. Answers the new node; target itself when it already has that
// type; null, with the tree unchanged, for a type that does not fit the place, an unknown
// type, or no memory.
Attribute* ChangeNodeType(Attribute* target, short type, float frame);

// Adds a Turbulence child to a node that takes one (Checker, Gradient, Spherical) and has
// none yet, after its last child, named like that child (like the node when it has no
// children). Null when the node takes none, has one already, or memory runs out.
TurbulenceAttribute* AddTurbulence(Attribute* target);

// Unlinks a Turbulence node from its parent's children and destroys it; false (nothing
// changed) for any other node or a Turbulence without a parent.
bool RemoveTurbulence(Attribute* node);

// The editing state a segment's model shares with the window that edits it: selection,
// current point, saved positions, and the guide markers and rotoscopes of its six views
// (stored in the segment file).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/math/vec3.h"
#include "foundation/views/guide_markers.h"
#include "foundation/views/view_template.h"
#include "model/spline/selection.h"
#include "model/spline/spline_list.h"

struct ColorMapNode;
struct Decal;

// Edit-state flags.
enum : std::uint32_t {
    EDIT_STEP_FORWARD = 0x01,   // attached-spline stepping runs towards next
    EDIT_CURRENT_SELECTED = 0x04
};

struct EditState {
    SelectionNode* selection = nullptr;
    ControlPoint* currentPoint = nullptr;    // in the model splines
    ControlPoint* currentPartner = nullptr;  // in the working splines
    std::uint32_t flags = 0;
    std::vector<Vec3> savedPositions;
    MarkerBlock markers;  // per view, in file order
    std::array<Rotoscope, 6> rotoscopes;
    // The colour-map entry that Apply Material gives to patches, and the decal that gluing
    // uses (entries of the segment's lists; cleared with them).
    ColorMapNode* currentColor = nullptr;
    Decal* currentDecal = nullptr;
    // The group chosen in the group list (empty when the selection was made otherwise).
    std::string groupName;

    ~EditState();
    bool HasMarkers() const;
    bool HasRotoscopes() const;
};

// Program-wide axis word: a set bit lets the tools change that axis.
enum : std::uint32_t {
    kAxisMoveX = 0x001, kAxisMoveY = 0x002, kAxisMoveZ = 0x004,
    kAxisScaleX = 0x008, kAxisScaleY = 0x010, kAxisScaleZ = 0x020,
    kAxisRotateX = 0x040, kAxisRotateY = 0x080, kAxisRotateZ = 0x100
};
extern std::uint32_t g_axisLocks;

// Copies the position of every selected point (selection order); false without memory.
bool SaveSelectedPositions(EditState* state);
// Writes the saved positions back into the selected points, as many as both hold.
void RestoreSelectedPositions(EditState* state);
void FreeSavedPositions(EditState* state);

// Scales every selected place (each attach chain once) about the centre, in both lists.
void ScaleSelected(EditState* state, const Vec3& centre, float sx, float sy, float sz);
// Subtracts v from every position of both lists (moves the model's origin to v).
void MoveOrigin(SplineNode* model, SplineNode* working, const Vec3& v);

// The point of list b at the place that `point` has in list a (same shape); null when
// `point` is not in list a.
ControlPoint* FindPartnerPoint(SplineNode* a, SplineNode* b, const ControlPoint* point);
// Appends cp at the end of the attach chain that holds member.
void AppendToAttachChain(ControlPoint* member, ControlPoint* cp);

/*
 * Works on the selection a segment's editing window keeps, whose nodes pair a model point with its
 * partner in the working splines. Scaling and moving the origin change both lists alike, while
 * saved positions cover the model points only.
 */
#include "model/segment/edit_state.h"

// All nine axis bits are set, so no axis starts locked.
std::uint32_t g_axisLocks = 0x1FF;

EditState::~EditState() { ClearSelection(&selection); }

bool EditState::HasMarkers() const { return markers.Any(); }

bool EditState::HasRotoscopes() const {
    for (const Rotoscope& r : rotoscopes)
        if (!r.picture.empty()) return true;
    return false;
}

bool SaveSelectedPositions(EditState* state) {
    state->savedPositions.clear();
    for (SelectionNode* n = state->selection; n; n = n->next) state->savedPositions.push_back(n->point->Position());
    return true;
}

// Positions are matched by index, so the selection must keep its order between saving and
// restoring.
void RestoreSelectedPositions(EditState* state) {
    std::size_t i = 0;
    for (SelectionNode* n = state->selection; n && i < state->savedPositions.size(); n = n->next, ++i)
        n->point->SetPosition(state->savedPositions[i]);
}

void FreeSavedPositions(EditState* state) { state->savedPositions.clear(); }

namespace {

bool EarlierMemberSelected(const ControlPoint* cp) {
    for (const ControlPoint* m = cp->attachPrev; m; m = m->attachPrev)
        if (m->flags & CP_SELECTED) return true;
    return false;
}

void SetChainPosition(ControlPoint* member, const Vec3& p) {
    for (ControlPoint* m = member ? AttachChainHead(member) : nullptr; m; m = m->attachNext) m->SetPosition(p);
}

}  // namespace

void ScaleSelected(EditState* state, const Vec3& centre, float sx, float sy, float sz) {
    for (SelectionNode* n = state->selection; n; n = n->next) {
        // Scaling moves a whole attach chain, so only its first selected member counts. With
        // centre 0 and sx 2, a second pass would take x = 3 to 6 and then to 12.
        if (EarlierMemberSelected(n->point)) continue;
        Vec3 d = n->point->Position() - centre;
        Vec3 p(centre.x + d.x * sx, centre.y + d.y * sy, centre.z + d.z * sz);
        SetChainPosition(n->point, p);
        SetChainPosition(n->partner, p);
    }
}

void MoveOrigin(SplineNode* model, SplineNode* working, const Vec3& v) {
    OffsetSplines(model, v);
    OffsetSplines(working, v);
}

// Steps through both lists together; if their shapes differ, the point returned is not the true
// partner.
ControlPoint* FindPartnerPoint(SplineNode* a, SplineNode* b, const ControlPoint* point) {
    for (; a && b; a = a->next, b = b->next) {
        for (ControlPoint *p = a->first, *q = b->first; p && q; p = SplineWalkNext(p), q = SplineWalkNext(q))
            if (p == point) return q;
    }
    return nullptr;
}

void AppendToAttachChain(ControlPoint* member, ControlPoint* cp) { AttachPoint(member, cp); }

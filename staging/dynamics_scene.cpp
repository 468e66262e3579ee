#include "staging/dynamics_scene.h"

#include <cstdio>
#include <exception>

#include "character/figure.h"
#include "choreography/scene_evaluation.h"
#include "choreography/dynamics.h"
#include "foundation/math/matrix3.h"
#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"
#include "model/patch/patch_eval.h"

namespace {
constexpr int kMsgSimulating = 14066;  // "Dynamics: Frame %d of %d"
constexpr int kMsgStopped = 14067;     // "Dynamics Stopped at Frame %d"
constexpr int kMsgNotUpToDate = 580;   // "Dynamics for this Chor are not Up to Date, ..."

// A turn and a shift: how a figure's surfaces move from where the frame posed them to
// where the run has the figure.
struct RigidMove {
    Matrix3 R;
    Vec3 t;

    Vec3 operator()(const Vec3& p) const { return R * p + t; }
    RigidMove Inverse() const {
        RigidMove m;
        m.R = R.Transposed();
        m.t = VectorNegate(m.R * t);
        return m;
    }
    // This move after `first`.
    RigidMove After(const RigidMove& first) const {
        RigidMove m;
        m.R = R * first.R;
        m.t = R * first.t + t;
        return m;
    }
};

Matrix3 TurnOf(const Transform& t) {
    return Matrix3(Vec3(t.m[0][0], t.m[0][1], t.m[0][2]), Vec3(t.m[1][0], t.m[1][1], t.m[1][2]),
                   Vec3(t.m[2][0], t.m[2][1], t.m[2][2]));
}

// The move that takes a figure placed at `posed` to `now` (both a turn and a shift).
RigidMove MoveBetween(const Transform& posed, const Transform& now) {
    RigidMove m;
    m.R = TurnOf(now) * TurnOf(posed).Transposed();
    m.t = now.t - m.R * posed.t;
    return m;
}

std::vector<SurfacePiece> MovePieces(const std::vector<SurfacePiece>& pieces, const RigidMove& move) {
    std::vector<SurfacePiece> out(pieces);
    for (SurfacePiece& s : out)
        for (Vec3& p : s.p) p = move(p);
    return out;
}

// The six faces of a box.
void AppendBoxPieces(const Vec3& lo, const Vec3& hi, std::vector<SurfacePiece>* out) {
    auto corner = [&](int i) { return Vec3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z); };
    static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : kFaces) {
        SurfacePiece s;
        for (int k = 0; k < 4; ++k) s.p[k] = corner(f[k]);
        out->push_back(s);
    }
}

// The figure and every figure attached to it, at any depth.
void CollectSubtree(FigureNode* node, std::vector<FigureNode*>* out) {
    out->push_back(node);
    for (FigureNode* a = node->firstAttached; a; a = a->next) CollectSubtree(a, out);
}
}  // namespace

// A top-level figure as the frame posed it: its placement, its render figure, the render
// figures of the figures attached to it, and its segments' surfaces as flat pieces (made
// when first asked for).
struct PosedSceneWorld::Body {
    FigureNode* node = nullptr;
    Transform posed;
    SceneFigure* own = nullptr;
    std::vector<SceneFigure*> render;
    bool piecesMade = false;
    std::vector<std::vector<SurfacePiece>> segments;
};

PosedSceneWorld::PosedSceneWorld(Choreography* c) : c_(c) {}

PosedSceneWorld::~PosedSceneWorld() = default;

int PosedSceneWorld::PoseAt(float frame) {
    frame_ = frame;
    bodies_.clear();
    if (int code = scene_.PoseAtFrame(c_, frame)) return code;
    for (FigureNode* f = c_->figures; f; f = f->next) {
        auto body = std::make_unique<Body>();
        body->node = f;
        Vec3 scale;
        ComputeFigurePlacement(c_, f, frame_, &body->posed, &scale);
        std::vector<FigureNode*> subtree;
        CollectSubtree(f, &subtree);
        for (SceneFigure* r = scene_.RenderFigures(); r; r = r->nextFigure) {
            for (FigureNode* n : subtree) {
                if (!n->figure || r->model != n->figure) continue;
                if (!body->own && n == f) body->own = r;
                body->render.push_back(r);
                break;
            }
        }
        bodies_.push_back(std::move(body));
    }
    return 0;
}

PosedSceneWorld::Body* PosedSceneWorld::BodyOf(const FigureNode* figure) {
    for (auto& b : bodies_)
        if (b->node == figure) return b.get();
    return nullptr;
}

PosedSceneWorld::Body* PosedSceneWorld::BodyOfScene(const SceneFigure* figure) {
    for (auto& b : bodies_)
        for (SceneFigure* r : b->render)
            if (r == figure) return b.get();
    return nullptr;
}

bool PosedSceneWorld::SurfaceContacts(FigureNode* figure, const std::vector<FigurePlacement>& moved,
                                      const Vec3& centre, std::vector<SurfaceContact>* contacts) {
    contacts->clear();
    if (!surfaces_) return false;
    Body* self = BodyOf(figure);
    RenderObject* root = GetRenderSceneRoot();
    if (!self || !self->own || !root) return true;
    if (!self->piecesMade) {
        self->piecesMade = true;
        for (const PosedSegment& posed : scene_.Segments()) {
            if (!posed.node || posed.node->figure != self->own) continue;
            std::vector<SurfacePiece> pieces;
            if (posed.patches) {
                for (const Patch& patch : *posed.patches) AppendPatchPieces(patch, &pieces);
            } else if (posed.node->boundsMin.x <= posed.node->boundsMax.x) {
                AppendBoxPieces(posed.node->boundsMin, posed.node->boundsMax, &pieces);  // a primitive
            }
            if (!pieces.empty()) self->segments.push_back(std::move(pieces));
        }
    }
    // Where the run has this figure and the others it moves; every other figure stands
    // where the frame posed it, in the render scene.
    RigidMove selfMove;
    struct Displaced {
        Body* body;
        RigidMove move;
    };
    std::vector<Displaced> displaced;
    for (const FigurePlacement& m : moved) {
        Body* b = BodyOf(m.figure);
        if (!b) continue;
        if (b == self)
            selfMove = MoveBetween(b->posed, m.placement);
        else
            displaced.push_back({b, MoveBetween(b->posed, m.placement)});
    }
    auto isDisplaced = [&](const Body* b) {
        for (const Displaced& d : displaced)
            if (d.body == b) return true;
        return false;
    };
    for (const std::vector<SurfacePiece>& segment : self->segments) {
        const std::vector<SurfacePiece> here = MovePieces(segment, selfMove);
        for (const OverlapEntry& e : CollectOverlappingSurface(root, here, self->own, &centre)) {
            const Body* other = BodyOfScene(e.owner);
            if (!other || other == self || isDisplaced(other)) continue;
            contacts->push_back({other->node, e.point, e.direction, e.depth});
        }
        // A figure the run moves is met where the run has it: this segment is brought to
        // where it stands against that figure as posed, and the contacts taken back.
        for (const Displaced& d : displaced) {
            const RigidMove back = d.move.Inverse();
            const std::vector<SurfacePiece> there = MovePieces(segment, back.After(selfMove));
            const Vec3 centreThere = back(centre);
            for (SceneFigure* r : d.body->render)
                for (const OverlapEntry& e : CollectOverlappingSurface(r, there, nullptr, &centreThere))
                    contacts->push_back({d.body->node, d.move(e.point), d.move.R * e.direction, e.depth});
        }
    }
    return true;
}

bool PosedSceneWorld::ShapeOf(FigureNode* figure, BodyShape* shape) {
    const Figure* model = scene_.FigureOf(figure);
    if (!model) return false;
    Vec3 scale;
    ComputeFigurePlacement(c_, figure, frame_, &shape->placement, &scale);
    shape->points.clear();
    PatchGrid grid;
    for (const PosedSegment& posed : scene_.Segments()) {
        if (!posed.node || !posed.node->figure || posed.node->figure->model != model) continue;
        if (posed.patches) {
            // Each patch by its 3 x 3 grid: corners, edge middles and its middle.
            for (const Patch& patch : *posed.patches) {
                EvaluatePatchInto(patch, &grid);
                for (const Vec3& p : grid.points) shape->points.push_back(p);
            }
        } else {
            // A primitive: the corners of its box.
            const Vec3& lo = posed.node->boundsMin;
            const Vec3& hi = posed.node->boundsMax;
            if (lo.x > hi.x) continue;
            for (int i = 0; i < 8; ++i)
                shape->points.push_back(Vec3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z));
        }
    }
    return !shape->points.empty();
}

bool PosedSceneWorld::StopRequested() {
    return Seam().AbortRequested();
}

void PosedSceneWorld::FrameDone(float frame) {
    char text[128];
    std::snprintf(text, sizeof text, ResString(kMsgSimulating).Text(), static_cast<int>(frame),
                  static_cast<int>(report_ ? report_->lastFrame : frame));
    Seam().ProgressText(text);
}

int RunSceneDynamics(Choreography* c, DynamicsReport* report) {
    // The frames' progress text stays for the caller on a return (it says how the run ended),
    // and goes when memory refused to the run leaves by an exception.
    struct FramesText {
        int passing = std::uncaught_exceptions();
        ~FramesText() {
            if (std::uncaught_exceptions() > passing) Seam().ProgressText("");
        }
    } text;
    const BusyScope busy;
    DynamicsReport own;
    if (!report) report = &own;
    PosedSceneWorld world(c);
    world.ReportTo(report);
    return RunDynamics(c, &world, report);
}

int SimulateSceneDynamics(Choreography* c) {
    DynamicsReport report;
    const int code = RunSceneDynamics(c, &report);
    c->changed = true;
    if (code == 110) {
        char text[128];
        std::snprintf(text, sizeof text, ResString(kMsgStopped).Text(), static_cast<int>(report.reachedFrame));
        Seam().ProgressText(text);
    } else if (code == 0) {
        Seam().ProgressText("");
    }
    return code;
}

int OfferDynamicsBeforeSave(Choreography* c) {
    if (c->dynamicsUpToDate || !ChoreographyHasDynamics(c)) return 1;
    switch (MessageBoxRes(kMsgNotUpToDate, 4)) {
        case 1:
            SimulateSceneDynamics(c);
            return 1;
        case 0: return 1;
        default: return 0;
    }
}

#include "render/preview/polygon_shading.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "foundation/util/memory_pool.h"
#include "imaging/abort_poll.h"
#include "materials/material_list.h"
#include "model/patch/decal.h"
#include "render/render_scene.h"
#include "render/material_sources.h"
#include "render/patch_object.h"
#include "render/scan_loops.h"
#include "render/shading.h"

namespace {

// A material node the preview never shows (it reads only the base values).
constexpr short kAttrSkippedByPreview = 88;
// Fog: the steepness of the curve.
constexpr float kFogSteepness = 5.4365636f;
// Perspective divisor of a point on or behind the near plane.
constexpr float kNearDivisor = 0.005f;
// Lines and columns far outside any window (keeps float-to-int conversions in range).
constexpr float kFarLine = 1e9f;

int ToLine(float f) {
    return static_cast<int>(std::clamp(f, -kFarLine, kFarLine));
}

bool IsUniformMaterial(const AttrRef* list) {
    for (const AttrRef* r = list; r; r = r->next) {
        const Attribute* a = r->material ? r->material->attribute : nullptr;
        if (!a) continue;
        const short type = a->GetType();
        if (type == kAttrBase || type == kAttrBasic || type == kAttrBlobby || type == kAttrWave ||
            type == kAttrSkippedByPreview)
            continue;
        return false;
    }
    return true;
}

// The material list evaluated at a point, without the nodes the preview skips (the base
// kind at the material-space point, the others at the scene or material point over their
// weight).
void EvaluateList(const AttrRef* list, const Vec3& scenePoint, const Vec3& materialPoint, float context,
                  SurfaceAttrValues* out) {
    for (const AttrRef* r = list; r; r = r->next) {
        const Attribute* a = r->material ? r->material->attribute : nullptr;
        if (!a || a->GetType() == kAttrSkippedByPreview) continue;
        AttrRef single = *r;
        single.next = nullptr;
        EvaluateAttributeList(&single, scenePoint, materialPoint, context, out);
    }
}

}  // namespace

float FogShare(float f) {
    if (!(f > 0)) return 0.0f;
    if (f >= 1.0f) return 1.0f;
    // The curve (1 - e^(-k f) + f) / 2 ends at 0.9978 for f = 1; scaled so that it ends at 1.
    const float end = 2.0f - std::exp(-kFogSteepness);
    return std::min((1.0f - std::exp(-kFogSteepness * f) + f) / end, 1.0f);
}

// A corner of the polygon in pixels, with what is stepped along the edges: depth, the
// normal and each decal's picture coordinates.
struct PreviewRenderer::Vertex {
    float x, y;
    float ch[4 + 2 * kMaxDecals];
};

struct PreviewRenderer::EdgeState {
    float x, dx;
    float ch[4 + 2 * kMaxDecals], dch[4 + 2 * kMaxDecals];
    int endLine;
};

void PreviewRenderer::SetLights(const Light* lights, const Transform* toView) {
    lights_.clear();
    Transform rotation;
    if (toView) {
        rotation = *toView;
        rotation.t = Vec3();
    }
    for (const Light* l = lights; l; l = l->next) {
        auto copy = std::make_shared<Light>();
        copy->type = l->type;
        copy->colour = l->colour;
        copy->position = l->position;
        copy->aimPoint = l->aimPoint;
        copy->direction = l->direction;
        copy->intensity = l->intensity;
        copy->beamLength = l->beamLength;
        copy->beamRadius = l->beamRadius;
        if (toView) {
            TransformPoint(*toView, &copy->position);
            TransformPoint(*toView, &copy->aimPoint);
            TransformPoint(rotation, &copy->direction);
        }
        lights_.push_back({copy, &l->shadowMap});
    }
}

void PreviewRenderer::BeginView() {
    if (!InvertTransform(viewTransform, &inverseView_)) inverseView_ = Transform();
    invScale_ = view.scale != 0 ? 1.0f / view.scale : 1.0f;
    const float ys = view.scale * view.aspect;
    invScaleY_ = ys != 0 ? 1.0f / ys : 1.0f;
    perspective_ = view.IsPerspective();
    piecesGiven = piecesDrawn = pixelsShaded = 0;
}

void PreviewRenderer::BeginPatch(const PreviewSurface& surface) {
    if (recording_ && !assist) {
        KeepPatch(surface);
        return;
    }
    surface_ = surface;
    base_ = SurfaceAttrValues();
    perPixelMaterial_ = false;
    materialRotation_ = surface.materialTransform;
    textureOffset_ = materialRotation_.t;
    materialRotation_.t = Vec3();
    if (surface.directColour) {
        baseColour_ = Vec3(surface.directColour[2], surface.directColour[1], surface.directColour[0]);
    } else {
        if (surface.materials) EvaluateList(surface.materials, Vec3(), Vec3(), 1.0f, &base_);
        const bool noColour = !(base_.flags & kSurfColor) && base_.red == 0 && base_.green == 0 && base_.blue == 0;
        if (noColour) base_.red = base_.green = base_.blue = kPlainMaterialGrey;
        baseColour_ = Vec3(base_.blue, base_.green, base_.red);
        perPixelMaterial_ = surface.materials && !IsUniformMaterial(surface.materials);
    }
    decalCount_ = 0;
    for (const DecalPatchItem* item = surface.decals; item && decalCount_ < kMaxDecals; item = item->next) {
        const Decal* d = item->owner;
        // Only pictures that colour the surface show in the preview.
        if (!d || !d->image || (d->kind != kMapColor && d->kind != kMapCookieCut)) continue;
        decalItems_[decalCount_] = item;
        decalImages_[decalCount_] = d->image;
        ++decalCount_;
    }
}

bool PreviewRenderer::Project(const Vec3 c[4], Vertex v[4]) const {
    const float d = view.perspective;
    for (int i = 0; i < 4; ++i) {
        float w = 1.0f;
        if (perspective_) {
            // A piece reaching the eye's side of the near plane is not drawn.
            if (c[i].z > kNearPlaneZ) return false;
            w = c[i].z < kNearPlaneZ ? c[i].z / d : kNearDivisor;
        }
        v[i].x = (c[i].x / w + view.panX) * view.scale + view.centerX;
        v[i].y = view.centerY - (c[i].y / w + view.panY) * view.scale * view.aspect;
        v[i].ch[0] = c[i].z;
    }
    int right = 0, left = 0, below = 0, above = 0;
    for (int i = 0; i < 4; ++i) {
        const Vertex& p = v[i];
        right += p.x > canvas->Right() + 1;
        left += p.x < canvas->Left() - 1;
        below += p.y > canvas->Bottom() + 1;
        above += p.y < canvas->Top() - 1;
        if (!(std::fabs(p.x) < kFarLine && std::fabs(p.y) < kFarLine)) return false;
    }
    return !(right == 4 || left == 4 || below == 4 || above == 4);
}

int PreviewRenderer::RenderPolygons(const Vec3 c[4], const Vec3 n[4], float ua, float ub, float va,
                                    float vb) {
    ++piecesGiven;
    const bool keeping = recording_ && !assist;
    if (keeping && recording_->refused) return 0;
    if (!canvas) return 1;
    Vertex v[4];
    if (!Project(c, v)) return 1;
    if (keeping) {
        KeepPiece(c, n, ua, ub, va, vb, v);
        return recording_->refused ? 0 : 1;
    }
    if (assist) {
        // The plug-in lights the pieces as the program's own shading does: each normal turned
        // to the eye's side. Handed as the patch gives them, normals pointing away from the
        // eye face away from the view's light too, and the plug-in showed such pieces black.
        Vec3 corners[4], facing[4];
        for (int i = 0; i < 4; ++i) {
            corners[i] = Vec3(v[i].x, v[i].y, c[i].z);
            facing[i] = n[i].z < 0 ? n[i] * -1.0f : n[i];
        }
        assist->DrawPolygon(corners, facing);
        return 1;
    }
    ++piecesDrawn;
    ScanPiece(v, c, n, ua, ub, va, vb);
    return 1;
}

void PreviewRenderer::ScanPiece(Vertex v[4], const Vec3 c[4], const Vec3 n[4], float ua, float ub, float va,
                                float vb) {
    // Two-sided lighting: every normal faces the eye's side.
    const float params[4][2] = {{ua, va}, {ub, va}, {ub, vb}, {ua, vb}};
    pieceDecals_ = (renderFlags & kPreviewDecals) ? decalCount_ : 0;
    for (int i = 0; i < 4; ++i) {
        const float s = n[i].z < 0 ? -1.0f : 1.0f;
        v[i].ch[1] = n[i].x * s;
        v[i].ch[2] = n[i].y * s;
        v[i].ch[3] = n[i].z * s;
        for (int k = 0; k < pieceDecals_; ++k) {
            float px = 0, py = 0;
            if (!DecalPictureAt(decalItems_[k], params[i][0], params[i][1], &px, &py)) px = py = -1e6f;
            v[i].ch[4 + 2 * k] = px;
            v[i].ch[5 + 2 * k] = py;
        }
        // In perspective what is linear on the screen is 1 / depth, and each quantity over
        // the depth: stepping those keeps depth, normal and decals true across large pieces.
        if (perspective_) {
            const float q = -1.0f / c[i].z;  // depths are negative: keeps the normals' sense
            v[i].ch[0] = q;
            for (int k = 1; k < 4 + 2 * pieceDecals_; ++k) v[i].ch[k] *= q;
        }
    }

    // Walk the outline from the top corner down one chain backwards and one forwards. A
    // renderer that draws a band of rows walks from the top all the same, so that every
    // quantity reaches its rows stepped exactly as in the whole picture.
    const int channels = 4 + 2 * pieceDecals_;
    auto makeEdge = [&](const Vertex& p, const Vertex& q, int line, EdgeState* e) {
        float h = q.y - p.y;
        if (h == 0) h = 1;
        const float inv = 1.0f / h;
        const float k = line - p.y + 0.5f;
        e->dx = (q.x - p.x) * inv;
        e->x = p.x + e->dx * k;
        for (int j = 0; j < channels; ++j) {
            e->dch[j] = (q.ch[j] - p.ch[j]) * inv;
            e->ch[j] = p.ch[j] + e->dch[j] * k;
        }
        e->endLine = ToLine(std::floor(q.y + 0.5f)) - 1;
    };
    int top = 0;
    for (int i = 1; i < 4; ++i)
        if (v[i].y < v[top].y) top = i;
    int line = std::max(ToLine(std::ceil(v[top].y - 0.5f)), canvas->Top());
    int li = top, ri = top, nl = (top + 3) % 4, nr = (top + 1) % 4;
    EdgeState L, R;
    makeEdge(v[li], v[nl], line, &L);
    makeEdge(v[ri], v[nr], line, &R);
    int edgesLeft = 2;
    const int lastLine = std::min(canvas->Bottom(), lastLine_);
    for (; line <= lastLine; ++line) {
        while (line > L.endLine) {
            if (edgesLeft <= 0) return;
            li = nl;
            nl = (li + 3) % 4;
            makeEdge(v[li], v[nl], line, &L);
            --edgesLeft;
        }
        while (line > R.endLine) {
            if (edgesLeft <= 0) return;
            ri = nr;
            nr = (ri + 1) % 4;
            makeEdge(v[ri], v[nr], line, &R);
            --edgesLeft;
        }
        if (line >= firstLine_) {
            if (L.x <= R.x)
                ScanConvertPolygon(line, L, R);
            else
                ScanConvertPolygon(line, R, L);
        }
        L.x += L.dx;
        R.x += R.dx;
        for (int j = 0; j < channels; ++j) {
            L.ch[j] += L.dch[j];
            R.ch[j] += R.dch[j];
        }
    }
}

void PreviewRecording::Release() {
    List<Surface>().swap(surfaces);
    List<AttrRef>().swap(materials);
    List<Piece>().swap(pieces);
    List<List<int>>().swap(bands);
    oneThread = refused = false;
    piecesDrawn = 0;
}

void PreviewRenderer::Record(PreviewRecording* recording) {
    recording_ = recording;
    recordedSurface_ = -1;
    if (!recording) return;
    recording->surfaces.clear();
    recording->materials.clear();
    recording->pieces.clear();
    recording->oneThread = false;
    recording->refused = false;
    recording->piecesDrawn = 0;
    const int rows = canvas ? canvas->Height() : 0;
    const std::size_t bands =
        rows > 0 ? static_cast<std::size_t>((rows + recording->bandRows - 1) / recording->bandRows) : 0;
    try {
        recording->bands.resize(bands);
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        recording->refused = true;
    }
    for (PreviewRecording::List<int>& band : recording->bands) band.clear();
}

void PreviewRenderer::KeepPatch(const PreviewSurface& surface) {
    PreviewRecording& r = *recording_;
    if (r.refused) return;
    // A refused list leaves the recording short: the drawing stops at its next piece.
    try {
        KeepSurface(surface);
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        r.refused = true;
    }
}

void PreviewRenderer::KeepSurface(const PreviewSurface& surface) {
    PreviewRecording& r = *recording_;
    r.surfaces.emplace_back();
    PreviewRecording::Surface& kept = r.surfaces.back();
    kept.surface = surface;
    if (surface.directColour)
        for (int k = 0; k < 3; ++k) kept.colour[k] = surface.directColour[k];
    // The threads only read the materials: what a first evaluation would bring up to date
    // is done now.
    kept.firstMaterial = r.materials.size();
    for (const AttrRef* a = surface.materials; a; a = a->next) {
        r.materials.push_back(*a);
        ++kept.materialCount;
        if (a->material) BringMaterialUpToDate(a->material->attribute);
    }
    if (surface.maps) {
        kept.maps = *surface.maps;
        for (const MapItem& map : kept.maps)
            r.oneThread = r.oneThread || (map.sequenced && !map.file.empty());
    }
    for (const DecalPatchItem* item = surface.decals; item; item = item->next)
        if (item->owner && item->owner->image)
            r.oneThread = r.oneThread || SequenceMayLoad(*item->owner->image);
    recordedSurface_ = static_cast<int>(r.surfaces.size()) - 1;
}

void PreviewRenderer::KeepPiece(const Vec3 c[4], const Vec3 n[4], float ua, float ub, float va, float vb,
                                const Vertex v[4]) {
    PreviewRecording& r = *recording_;
    ++r.piecesDrawn;
    if (recordedSurface_ < 0) r.oneThread = true;
    PreviewRecording::Piece p;
    for (int i = 0; i < 4; ++i) p.c[i] = c[i], p.n[i] = n[i];
    p.ua = ua, p.ub = ub, p.va = va, p.vb = vb;
    p.surface = recordedSurface_;
    const int index = static_cast<int>(r.pieces.size());
    // The rows the piece can reach, a row more each way.
    float low = v[0].y, high = v[0].y;
    for (int i = 1; i < 4; ++i) low = std::min(low, v[i].y), high = std::max(high, v[i].y);
    const int first = std::max(ToLine(std::floor(low)) - 1, canvas->Top());
    const int last = std::min(ToLine(std::ceil(high)) + 1, canvas->Bottom());
    try {
        r.pieces.push_back(p);
        for (int y = first - (first - canvas->Top()) % r.bandRows; y <= last; y += r.bandRows)
            r.bands[static_cast<std::size_t>((y - canvas->Top()) / r.bandRows)].push_back(index);
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        r.refused = true;  // the bands may name a piece the list lacks: none of it is shaded
    }
}

int PreviewRenderer::DrawRecording(PreviewRecording& recording, int threads,
                                   const std::function<bool()>& stop) {
    recording_ = nullptr;
    if (recording.refused) return 0;
    piecesDrawn += recording.piecesDrawn;
    // The copies' pointers, now that they stay where they are.
    for (PreviewRecording::Surface& kept : recording.surfaces) {
        AttrRef* list = kept.materialCount ? &recording.materials[kept.firstMaterial] : nullptr;
        for (std::size_t i = 0; i + 1 < kept.materialCount; ++i) list[i].next = &list[i + 1];
        if (list) list[kept.materialCount - 1].next = nullptr;
        kept.surface.materials = list;
        if (kept.surface.directColour) kept.surface.directColour = kept.colour;
        if (kept.surface.maps) kept.surface.maps = &kept.maps;
    }
    const int bands = static_cast<int>(recording.bands.size());
    const int n = recording.oneThread ? 1 : std::max(1, std::min(threads, bands));
    std::atomic<int> next{0};
    std::atomic<bool> stopped{false}, refused{false};
    // The calling thread's poll answered a stop (read once the threads have ended).
    bool asked = false;
    // The calling thread polls while the others shade: it lets no input through meanwhile.
    const TraceInputHold hold;
    auto shadePiece = [&](PreviewRenderer& r, int index, int& applied) {
        const PreviewRecording::Piece& p = recording.pieces[static_cast<std::size_t>(index)];
        if (p.surface != applied && p.surface >= 0) r.BeginPatch(recording.surfaces[p.surface].surface);
        applied = p.surface;
        Vertex v[4];
        if (r.Project(p.c, v)) r.ScanPiece(v, p.c, p.n, p.ua, p.ub, p.va, p.vb);
    };
    // Each thread its own renderer: the patch state and counts are its own, the picture is
    // shared but no two threads draw into the same row.
    std::vector<PreviewRenderer> renderers;
    auto shade = [&](int t) {
        PreviewRenderer& r = renderers[static_cast<std::size_t>(t)];
        r.pixelsShaded = 0;
        int applied = -1;
        const bool caller = t == n - 1;
        auto stopping = [&] {
            if (stopped.load(std::memory_order_relaxed)) return true;
            if (caller && stop && stop()) {
                asked = true;
                stopped.store(true);
            }
            return stopped.load(std::memory_order_relaxed);
        };
        if (recording.oneThread) {
            // In the order the pieces came, over the whole picture.
            constexpr int kPiecesBetweenPolls = 256;
            const int count = static_cast<int>(recording.pieces.size());
            for (int i = 0; i < count; ++i) {
                if (i % kPiecesBetweenPolls == 0 && stopping()) return;
                shadePiece(r, i, applied);
            }
            return;
        }
        for (;;) {
            if (stopping()) return;
            const int b = next.fetch_add(1);
            if (b >= bands) return;
            r.firstLine_ = canvas->Top() + b * recording.bandRows;
            r.lastLine_ = r.firstLine_ + recording.bandRows - 1;
            for (int index : recording.bands[static_cast<std::size_t>(b)]) shadePiece(r, index, applied);
        }
    };
    try {
        renderers.assign(static_cast<std::size_t>(n), *this);
        RunOnRenderThreads(n, [&](int t) {
            // Memory refused on a render thread would end the program there: it stops the
            // drawing as memory running out.
            try {
                shade(t);
            } catch (...) {
                if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
                refused.store(true);
                stopped.store(true);
            }
        });
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        refused.store(true);  // no memory for the threads' renderers or their job: nothing shaded
    }
    for (const PreviewRenderer& r : renderers) pixelsShaded += r.pixelsShaded;
    // A stop the user asked for is the drawing's answer, whatever a thread met meanwhile: the
    // poll that answered it may have taken the Escape off the queue, and the pieces kept are
    // whole (only their shading was refused), so nothing is told as memory running out.
    if (asked) return 0;
    if (refused.load()) recording.refused = true;
    return stopped.load() || refused.load() ? 0 : 1;
}

void PreviewRenderer::ScanConvertPolygon(int y, const EdgeState& left, const EdgeState& right) {
    const float xl = left.x, xr = right.x;
    float first = std::ceil(xl - 0.5f), last = std::floor(xr + 0.5f);
    first = std::max(first, static_cast<float>(canvas->Left()));
    last = std::min(last, static_cast<float>(canvas->Right()));
    if (first > last) return;
    const int c0 = static_cast<int>(first), c1 = static_cast<int>(last);
    const int channels = 4 + 2 * pieceDecals_;
    // Each quantity at a column's centre, stepped across the span.
    const float width = std::max(xr - xl, 1.0f);
    const float k = c0 + 0.5f - xl;
    float ch[4 + 2 * kMaxDecals], dch[4 + 2 * kMaxDecals];
    for (int j = 0; j < channels; ++j) {
        dch[j] = (right.ch[j] - left.ch[j]) / width;
        ch[j] = left.ch[j] + dch[j] * k;
    }
    const std::size_t row = static_cast<std::size_t>(y - canvas->Top()) * canvas->Width();
    float* depth = canvas->Depths() + row - canvas->Left();
    std::uint32_t* pixels = canvas->Pixels() + row - canvas->Left();
    if (!perspective_) {
        for (int x = c0; x <= c1; ++x) {
            if (ch[0] > depth[x]) ShadePixel(x, y, ch[0], ch + 1, ch + 4, &pixels[x]);
            for (int j = 0; j < channels; ++j) ch[j] += dch[j];
        }
        return;
    }
    float st[2 * kMaxDecals];
    for (int x = c0; x <= c1; ++x) {
        const float z = -1.0f / ch[0];
        if (z > depth[x]) {
            // The normal's length does not matter; the decal coordinates are taken back.
            for (int j = 0; j < 2 * pieceDecals_; ++j) st[j] = ch[4 + j] * -z;
            ShadePixel(x, y, z, ch + 1, st, &pixels[x]);
        }
        for (int j = 0; j < channels; ++j) ch[j] += dch[j];
    }
}

void PreviewRenderer::ShadePixel(int x, int y, float z, const float nIn[3], const float* st,
                                 std::uint32_t* pixel) {
    // The point in view space (lights, shadow maps) at the pixel's centre.
    float w = 1.0f;
    if (perspective_) w = z < kNearPlaneZ ? z / view.perspective : kNearDivisor;
    const Vec3 P(((x + 0.5f - view.centerX) * invScale_ - view.panX) * w,
                 ((view.centerY - (y + 0.5f)) * invScaleY_ - view.panY) * w, z);
    float nx = nIn[0], ny = nIn[1], nz = nIn[2];
    const float len2 = nx * nx + ny * ny + nz * nz;
    if (len2 > 0) {
        const float inv = 1.0f / std::sqrt(len2);
        nx *= inv, ny *= inv, nz *= inv;
    } else {
        nx = ny = 0, nz = 1;
    }
    // The eye looks along -z in a parallel view, from the origin in a perspective one.
    float ex = 0, ey = 0, ez = -1;
    if (perspective_) {
        const float pl = std::sqrt(P.x * P.x + P.y * P.y + P.z * P.z);
        if (pl > 0) ex = P.x / pl, ey = P.y / pl, ez = P.z / pl;
    }

    Vec3 colour = baseColour_;
    float specularSize = base_.specularSize, diffuse = 1.0f;
    Vec3 ambiance(base_.ambiance[0], base_.ambiance[1], base_.ambiance[2]);
    const bool material = perPixelMaterial_ && (renderFlags & kPreviewDecals);
    const bool mapped = surface_.maps && !surface_.maps->empty();
    if (material || mapped) {
        Vec3 scenePoint = P;
        TransformPoint(inverseView_, &scenePoint);
        Vec3 materialPoint = scenePoint + textureOffset_;
        TransformPoint(materialRotation_, &materialPoint);
        SurfaceAttrValues values = base_;
        if (material) {
            EvaluateList(surface_.materials, scenePoint, materialPoint, std::fabs(nx * ex + ny * ey + nz * ez),
                         &values);
            colour = Vec3(values.blue, values.green, values.red);
        }
        if (mapped) {
            // The maps blend over the material's colour, as the ray tracer lays them.
            values.blue = colour.x, values.green = colour.y, values.red = colour.z;
            values.specularSize = specularSize;
            for (int k = 0; k < 3; ++k) values.ambiance[k] = ambiance[k];
            if (!ApplyMaps(x, y, Vec3(ex, ey, ez), materialPoint, &values, &diffuse)) return;
            colour = Vec3(values.blue, values.green, values.red);
            specularSize = values.specularSize;
            ambiance = Vec3(values.ambiance[0], values.ambiance[1], values.ambiance[2]);
        }
    }
    const Vec3 underDecals = colour;
    for (int k = 0; k < pieceDecals_; ++k) {
        const Decal* decal = decalItems_[k]->owner;
        Vec3 sample;
        float alpha = 0;
        const int px = ToLine(std::floor(st[2 * k])), py = ToLine(std::floor(st[2 * k + 1]));
        const bool hit = SampleImageMap(*decalImages_[k], px, py, &sample, &alpha, static_cast<int>(frame),
                                        decal->settings) &&
                         alpha >= 0.5f;
        if (decal->kind == kMapCookieCut) {
            // A cookie-cut picture hides the surface wherever it does not cover it.
            if (!hit) return;
            const float a = decal->parameter;
            colour = sample * a + underDecals * (1 - a);
        } else if (hit) {
            colour = sample;
        }
    }
    if (!canvas->WriteCell(x, y, z, surface_.patchNumber)) return;
    ++pixelsShaded;

    float out[3] = {colour.x, colour.y, colour.z};
    if (!(renderFlags & kPreviewUnlit)) {
        float sum[3] = {0, 0, 0};
        const bool shadows = (renderFlags & kPreviewShadows) != 0;
        for (const ViewLight& viewLight : lights_) {
            const Light* light = viewLight.light.get();
            if (shadows && viewLight.map->tiles && IsInShadow(viewLight.map, P)) continue;
            Vec3 toward;
            float value = 0;
            if (!LightToward(*light, P, &toward, &value)) continue;
            const float tl = std::sqrt(toward.x * toward.x + toward.y * toward.y + toward.z * toward.z);
            if (!(tl > 0)) continue;
            const float lx = toward.x / tl, ly = toward.y / tl, lz = toward.z / tl;
            const float ndl = nx * lx + ny * ly + nz * lz;
            if (ndl < 0) continue;
            float attenuation = 1.0f;
            const int kind = light->Kind();
            if (kind == kLightKlieg) attenuation *= 1.0f - value * value;
            if (kind != kLightSun) {
                const float dx = light->position.x - P.x, dy = light->position.y - P.y, dz = light->position.z - P.z;
                const float d2 = dx * dx + dy * dy + dz * dz;
                attenuation *= d2 > 0 ? std::min(1.0f, light->intensity / d2) : 1.0f;
            }
            const float diffuse = attenuation * ndl;
            sum[0] += light->colour.x * colour.x * diffuse;
            sum[1] += light->colour.y * colour.y * diffuse;
            sum[2] += light->colour.z * colour.z * diffuse;
            if (specularSize > 0.005f) {
                const float ne = nx * ex + ny * ey + nz * ez;
                float rx = ex - 2 * ne * nx, ry = ey - 2 * ne * ny, rz = ez - 2 * ne * nz;
                const float rl = std::sqrt(rx * rx + ry * ry + rz * rz);
                if (rl > 0) rx /= rl, ry /= rl, rz /= rl;
                const float cosine = rx * lx + ry * ly + rz * lz;
                if (cosine > 0.6f) {
                    const float exponent = std::pow(2.0f, (1 - specularSize) * 9.0f) + 8.0f;
                    float s = std::pow(cosine, exponent) * base_.specularIntensity;
                    if (s > 0.005f) {
                        s *= attenuation;
                        sum[0] += light->colour.x * s;
                        sum[1] += light->colour.y * s;
                        sum[2] += light->colour.z * s;
                    }
                }
            }
        }
        for (int k = 0; k < 3; ++k) out[k] = std::min(sum[k] * diffuse + colour[k] * ambiance[k], 1.0f);
    }
    if (cameraView && fogDistance > 0) {
        const float a = FogShare(-z / fogDistance);
        for (int k = 0; k < 3; ++k) out[k] = fogColour[k] * a + out[k] * (1 - a);
    }
    std::uint32_t bytes[3];
    for (int k = 0; k < 3; ++k) bytes[k] = static_cast<std::uint32_t>(std::clamp(out[k], 0.0f, 1.0f) * 255.0f);
    *pixel = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | 0xFF000000u;
}

bool PreviewRenderer::ApplyMaps(int x, int y, const Vec3& eye, const Vec3& materialPoint, SurfaceAttrValues* values,
                                float* diffuse) const {
    // The eye's direction in the scene, for the environment maps.
    Transform turn = inverseView_;
    turn.t = Vec3();
    Vec3 direction = eye;
    TransformPoint(turn, &direction);
    MapPlace place;
    const PictureFrame& f = pictureFrame;
    if (f.width > 0 && f.height > 0) {
        place.u = static_cast<float>(x - f.left) / static_cast<float>(f.width);
        place.v = 1.0f - static_cast<float>(y - f.top) / static_cast<float>(f.height);
    }
    std::uint8_t flags = 0;
    for (const MapItem& map : *surface_.maps) {
        Vec3 sample;
        float alpha = 0;
        int px, py;
        if (ProjectImageMap(map, MapPicture(map, static_cast<int>(frame)), materialPoint, surface_.modelMin,
                            surface_.modelMax, direction, place, &sample, &alpha, &px, &py)) {
            ApplyImageMap(map, sample, alpha, values, &flags, diffuse);
        } else if (map.kind == kMapCookieCut) {
            // A cookie-cut map that does not cover the point hides it.
            return false;
        }
    }
    // A cookie-cut map's see-through pixels leave the surface out.
    return !((flags & kSurfaceCutOut) && values->transparency[0] >= 0.5f);
}

/*
 * Keeps a light's shadow depths in tiles, scan-converts quadrilaterals into them, and tests
 * whether a point is shadowed or inside a light's beam. A map must be initialised first; until
 * then writes return 0, quads are ignored and no point is in shadow. Two edges walk down a quad
 * line by line, and the span between them feeds the two-stage cell write whose confirmed depths
 * the shadow test reads. Drawn depths lie below -1, so the greater value is the nearer. The beam
 * test uses no map.
 */
#include "render/light.h"

#include <cmath>
#include <cstring>

#include "foundation/util/memory_pool.h"

namespace {

constexpr std::uint32_t kMinusOneBits = 0xBF800000u;

std::uint32_t Bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// A cell written once holds the negated depth: positive, or in (-1, 0].
bool IsTentative(float cell) {
    // Compared as unsigned bits, positive floats come first and negative ones follow by growing
    // magnitude, so one test takes both ranges and leaves out -1 and below.
    return Bits(cell) < kMinusOneBits;
}

// With 32 tiles per row, pixel (19, 10) is in tile 1 * 32 + 2 = 34, at cell 3 + 8 * 2 = 19. The
// coordinates are not checked here.
float* CellOf(const DepthTileMap* map, int x, int y, bool allocate) {
    float*& tile = map->tiles[(y / 8) * map->tilesPerRow + x / 8];
    if (!tile) {
        if (!allocate) return nullptr;
        tile = static_cast<float*>(PoolAlloc(64 * sizeof(float)));
        if (!tile) return nullptr;
        // A cell left at zero would count as tentative, so empty needs its own value.
        for (int i = 0; i < 64; ++i) tile[i] = kEmptyDepth;
    }
    return &tile[(x % 8) + 8 * (y % 8)];
}

// One side of the quad: x and z at the centre of the current line, their change per line, and the
// last line the side covers.
struct Edge {
    float x, z, dx, dz;
    int endLine;
};

Edge MakeEdge(const Vec3& p, const Vec3& q, int line) {
    float h = q.y - p.y;
    if (h == 0) h = 1;
    Edge e;
    e.dx = (q.x - p.x) / h;
    e.dz = (q.z - p.z) / h;
    float k = line - p.y + 0.5f;
    e.x = p.x + e.dx * k;
    e.z = p.z + e.dz * k;
    e.endLine = static_cast<int>(std::floor(q.y + 0.5f)) - 1;
    return e;
}

void Span(DepthTileMap* map, float x1, float z1, float x2, float z2, int row) {
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(z1, z2);
    }
    // Ends 10.2 and 13.4 give columns 10 to 13; a span of no width at 10.2 still covers column 10.
    int c0 = static_cast<int>(std::ceil(x1 - 0.5f)), c1 = static_cast<int>(std::floor(x2 + 0.5f));
    int columns = c1 - c0 + 1;
    if (columns <= 0) return;
    float dz = (z2 - z1) / columns;
    float z = z1 + (c0 - x1 + 0.5f) * dz;
    for (int c = c0; c <= c1; ++c, z += dz) {
        // Columns off the map are skipped, but z still steps so that later columns keep their
        // depth.
        if (c < 0 || c >= map->size) continue;
        // A tentative cell reads as empty, so even a farther second surface gets through to
        // confirm it. Depths of -1 and above are kept out because a confirmed one in (-1, 0] would
        // read as tentative again.
        if (ReadDepth(map, c, row) < z && z < -1.0f) WriteDepthTile(map, c, row, z);
    }
}

}  // namespace

DepthTileMap::~DepthTileMap() {
    FreeDepthTiles(this);
}

int InitDepthTiles(DepthTileMap* map, float extent) {
    // Written this way round, the test turns away NaN too.
    if (!(extent > 0)) return 0;
    map->tilesPerRow = static_cast<std::uint16_t>((map->size + 7) / 8);
    std::size_t count = static_cast<std::size_t>(map->tilesPerRow) * map->tilesPerRow;
    map->tiles = static_cast<float**>(PoolAlloc(count * sizeof(float*)));
    if (!map->tiles) return 0;
    // Pixels per unit: centre 128 and extent 64 give 2, so x from -64 up to 64 spans the map.
    map->scale = map->centre / extent;
    return 1;
}

void FreeDepthTiles(DepthTileMap* map) {
    if (!map->tiles) return;
    int count = map->tilesPerRow * ((map->size + 7) / 8);
    for (int i = 0; i < count; ++i) {
        PoolFree(map->tiles[i]);
        map->tiles[i] = nullptr;
    }
    PoolFree(map->tiles);
    // Makes a second call, such as the destructor's after an explicit free, do nothing.
    map->tiles = nullptr;
}

int CountDepthTiles(const DepthTileMap* map) {
    if (!map->tiles) return 0;
    int n = 0;
    for (int i = 0; i < map->tilesPerRow * map->tilesPerRow; ++i) n += map->tiles[i] != nullptr;
    return n;
}

int WriteDepthTile(DepthTileMap* map, int x, int y, float depth) {
    if (!map->tiles) return 0;
    float* cell = CellOf(map, x, y, true);
    if (!cell) return 0;
    if (*cell == kEmptyDepth) {
        *cell = -depth;
        return 1;
    }
    if (IsTentative(*cell)) {
        // The nearer of the two depths is kept: -50 is stored as 50, then -80 confirms it as -50.
        // After that -60 is refused and -40 replaces it.
        float first = -*cell;
        *cell = first > depth ? first : depth;
        return 1;
    }
    if (depth > *cell) {
        *cell = depth;
        return 1;
    }
    return 0;
}

float ReadDepth(const DepthTileMap* map, int x, int y) {
    if (x < 0 || y < 0 || x >= map->size || y >= map->size) return 1e8f;
    if (!map->tiles) return kEmptyDepth;
    const float* cell = CellOf(map, x, y, false);
    if (!cell || *cell == kEmptyDepth || IsTentative(*cell)) return kEmptyDepth;
    return *cell;
}

int IsInShadow(const DepthTileMap* map, const Vec3& point) {
    if (!map->tiles) return 0;
    Vec3 p = point;
    TransformPoint(map->transform, &p);
    float fx = p.x * map->scale + map->centre, fy = map->centre - p.y * map->scale;
    // Checked before the casts, which would truncate -0.5 to pixel 0.
    if (!(fx >= 0 && fy >= 0 && fx < map->size && fy < map->size)) return 0;
    float cell = ReadDepth(map, static_cast<int>(fx), static_cast<int>(fy));
    if (cell == kEmptyDepth) return 0;
    // Over a confirmed -50, a point at -53 is shadowed and one at -52 is lit; the gap keeps a
    // surface from shadowing itself through small depth differences.
    return p.z + 3.0f <= cell ? 1 : 0;
}

int RasterizeShadowQuad(DepthTileMap* map, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    const Vec3* in[4] = {&a, &b, &c, &d};
    if (!map->tiles) return 1;
    bool allNear = true;
    for (const Vec3* v : in) allNear = allNear && IsTentative(v->z);
    if (allNear) return 1;
    Vec3 p[4];
    int above = 0, below = 0, right = 0, left = 0;
    for (int i = 0; i < 4; ++i) {
        p[i] = Vec3(in[i]->x * map->scale + map->centre, map->centre - in[i]->y * map->scale, in[i]->z);
        right += p[i].x >= map->size;
        left += p[i].x < 0;
        below += p[i].y >= map->size;
        above += p[i].y < -1.0f;
    }
    // Only a quad with all four corners beyond the same side is dropped; others are clipped per
    // line and column.
    if (right == 4 || left == 4 || below == 4 || above == 4) return 1;
    int top = 0;
    for (int i = 1; i < 4; ++i)
        if (p[i].y < p[top].y) top = i;
    // Two chains from the top corner: one backwards, one forwards, four edges in all.
    int li = top, ri = top;
    int line = static_cast<int>(std::ceil(p[top].y - 0.5f));
    int edgesLeft = 4;
    int nl = (li + 3) % 4, nr = (ri + 1) % 4;
    Edge L = MakeEdge(p[li], p[nl], line), R = MakeEdge(p[ri], p[nr], line);
    edgesLeft -= 2;
    for (int guard = 0; guard < 4 * 1024; ++guard) {
        // Passes over sides that end before this line's centre. Two of the four sides are taken at
        // the start, so the walk is over when a chain needs a side and none remains.
        while (line > L.endLine) {
            if (edgesLeft <= 0) return 1;
            li = nl;
            nl = (li + 3) % 4;
            L = MakeEdge(p[li], p[nl], line);
            --edgesLeft;
        }
        while (line > R.endLine) {
            if (edgesLeft <= 0) return 1;
            ri = nr;
            nr = (ri + 1) % 4;
            R = MakeEdge(p[ri], p[nr], line);
            --edgesLeft;
        }
        if (line >= map->size) return 1;
        // Lines above the map are not drawn, but the edges still step through them to arrive at
        // row 0 with the right x and z. Span orders the ends itself, so either chain may be the
        // left one.
        if (line >= 0) Span(map, L.x, L.z, R.x, R.z, line);
        L.x += L.dx;
        L.z += L.dz;
        R.x += R.dx;
        R.z += R.dz;
        ++line;
    }
    return 1;
}

// For a Sun the value is left untouched. The direction is not normalised for Bulb and Klieg, where
// it is the whole vector to the light.
int LightToward(const Light& light, const Vec3& point, Vec3* toward, float* value) {
    switch (light.Kind()) {
        case kLightSun:
            *toward = light.direction;
            return 1;
        case kLightBulb:
            *toward = light.position - point;
            *value = std::sqrt(static_cast<float>(DotProduct(*toward, *toward)));
            return 1;
        case kLightSpot: {
            Vec3 v = light.position - point;
            // Signed distance of the point along the axis from the light; foot is the axis point
            // nearest to it, so the beam is a cylinder of constant radius.
            float d = -static_cast<float>(DotProduct(light.direction, v));
            Vec3 foot = light.position + light.direction * d;
            Vec3 off = foot - point;
            if (std::sqrt(DotProduct(off, off)) > light.beamRadius) return 0;
            *toward = light.direction;
            *value = std::sqrt(static_cast<float>(DotProduct(v, v)));
            return 1;
        }
        default: {  // Klieg: a cone
            Vec3 v = light.position - point;
            float d = -static_cast<float>(DotProduct(light.direction, v));
            // The axis vector points back from the lit side, so a positive distance is behind the
            // lamp.
            if (d > 0) return 0;
            Vec3 axial = light.direction * d;
            float a = std::sqrt(static_cast<float>(DotProduct(axial, axial)));
            // A zero beam length or a beam narrowed to nothing lights no point.
            if (light.beamLength == 0) return 0;
            // The radius changes linearly along the beam: beamRadius 400 and beamLength 1000 give
            // 400 - 240 * 0.5 = 280 at distance 500. Above 640 the beam widens instead.
            float r = light.beamRadius - (640.0f - light.beamRadius) * a / light.beamLength;
            if (!(r > 0)) return 0;
            Vec3 w = (light.position + axial) - point;
            // Distance off the axis; divided by r it gives 0 on the axis and 1 at the rim.
            float len = std::sqrt(static_cast<float>(DotProduct(w, w)));
            if (len > r) return 0;
            *value = len / r;
            *toward = v;
            return 1;
        }
    }
}

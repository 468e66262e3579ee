/*
 * Feeds a segment's patches to a sink one quadrilateral at a time, reusing a single grid. Normals
 * are aligned before any patch is evaluated, because the winding of each quadrilateral is chosen
 * from the grid's normals.
 */
#include "model/io/quad_source.h"

#include "model/patch/align_normals.h"
#include "model/patch/patch_eval.h"
#include "model/segment/segment.h"

int SendSegmentQuads(Segment* segment, QuadSink& sink) {
    if (!FindSegmentPatches(segment, 0)) return 0;
    AlignNormals(segment);
    PatchGrid grid;
    for (int p = 0; p < segment->patches.Count(); ++p) {
        EvaluatePatchInto(segment->patches[p], &grid);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                // Corners run around the cell: i = 0, j = 1 gives 1, 4, 5, 2.
                const int k[4] = {3 * i + j, 3 * (i + 1) + j, 3 * (i + 1) + j + 1, 3 * i + j + 1};
                const Vec3 &a = grid.points[k[0]], &b = grid.points[k[1]], &c = grid.points[k[2]],
                           &d = grid.points[k[3]];
                // Only the sign of the dot product matters, so the sum is not normalized.
                Vec3 normal = grid.normals[k[0]] + grid.normals[k[1]] + grid.normals[k[2]] + grid.normals[k[3]];
                // The diagonals' cross product gives the quad's own facing, even when two
                // corners meet (a triangle's apex).
                bool agrees = DotProduct(CrossProduct(c - a, d - b), normal) >= 0;
                int ok = agrees ? sink.AddQuad(a, b, c, d) : sink.AddQuad(d, c, b, a);
                if (!ok) return 0;
            }
    }
    return 1;
}

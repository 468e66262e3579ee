/*
 * Keeps one process-wide list of patches to draw, each with a depth, its segment and a packed
 * 15-bit colour, and a per-patch summary of centre and baked surface map. A drawing begins or
 * resets the list, adds patches and sorts them by depth; the records then stay, so the same
 * owner's view can redraw or rekey them. The block comes from the memory pool and is reused from
 * list to list until it is freed. Filling, sorting and freeing do nothing while BoardListActive
 * answers false. Counting, colours and baking go through the installed services, and a service
 * left unset is skipped.
 */
#include "model/patch/board_patch_list.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/util/memory_pool.h"
#include "model/patch/patch.h"

namespace {

// Only the first count records hold data; those up to capacity are raw pool memory.
struct BoardList {
    BoardPatchServices services;
    BoardPatchRecord* records = nullptr;
    std::int32_t count = 0;
    std::int32_t capacity = 0;
    const void* owner = nullptr;
    const Segment* cachedSegment = nullptr;
    std::uint16_t cachedColour = 0;
};

BoardList& List() {
    static BoardList list;
    return list;
}

BoardPatchRecord* AllocRecords(std::int32_t n) {
    return static_cast<BoardPatchRecord*>(PoolAlloc(sizeof(BoardPatchRecord) * static_cast<std::size_t>(n)));
}

// Moves the records into a block of `want` (at least twice the old capacity); false when
// it cannot be had.
bool Resize(std::int32_t want) {
    BoardList& l = List();
    // Doubling keeps repeated growth cheap: at capacity 100 a request for 101 gets 200. From
    // capacity 0 the request stands as it is.
    if (want < l.capacity * 2) want = l.capacity * 2;
    BoardPatchRecord* bigger = AllocRecords(want);
    if (!bigger) return false;
    // With no block yet, records is null and count is 0, so there is nothing to copy.
    if (l.count) std::memcpy(bigger, l.records, sizeof(BoardPatchRecord) * static_cast<std::size_t>(l.count));
    PoolFree(l.records);
    l.records = bigger;
    l.capacity = want;
    return true;
}

// Grows the block to hold at least one more record; false when it cannot.
bool Grow(const Choreography* choreography) {
    BoardList& l = List();
    std::int32_t want = l.services.countPatches ? l.services.countPatches(choreography) : 0;
    // The recount may not exceed what is already listed, yet the caller needs room for one more.
    if (want <= l.count) want = l.count + 1;
    return Resize(want);
}

}  // namespace

void SetBoardPatchServices(const BoardPatchServices& services) { List().services = services; }

// The pointer holds only until the list next grows or is freed, since growing moves the records.
const BoardPatchRecord* GetBoardPatchList() { return BoardListActive() ? List().records : nullptr; }
std::int32_t GetBoardPatchCount() { return BoardListActive() ? List().count : 0; }
std::int32_t GetBoardPatchCapacity() { return List().capacity; }

namespace {
// A segment's colour is taken once per list: the next drawing may follow a material edit or
// stand at another frame of a keyed colour, and a freed segment's address may come back.
void ForgetColourCache() {
    List().cachedSegment = nullptr;
    List().cachedColour = 0;
}
}  // namespace

// Empties the list but keeps its block and owner. With the count at 0, BoardPatchListOwner answers
// null until a patch is added.
void ResetBoardPatchList() {
    if (!BoardListActive()) return;
    List().count = 0;
    ForgetColourCache();
}

void BeginBoardPatchList(const void* owner) {
    if (!BoardListActive()) return;
    List().count = 0;
    List().owner = owner;
    ForgetColourCache();
}

const void* BoardPatchListOwner() { return BoardListActive() && List().count > 0 ? List().owner : nullptr; }

bool IsBoardKeptListMode(int drawingMode) { return drawingMode == 14 || drawingMode == 25 || drawingMode == 26; }

bool BoardRedrawsKeptList(bool boardDrawsPatches, int drawingMode, const void* view) {
    // A list another view filled (or none) cannot stand for this view's model.
    return boardDrawsPatches && IsBoardKeptListMode(drawingMode) && view && BoardPatchListOwner() == view;
}

// The first patch sizes the block from the scene's patch count. When that count is 0 or memory
// runs out, the patch is left out and the caller is not told.
void AddBoardPatch(const Choreography* choreography, const Patch* patch, float depth, const Segment* segment) {
    BoardList& l = List();
    if (!BoardListActive()) return;
    if (!l.records) {
        const std::int32_t total = l.services.countPatches ? l.services.countPatches(choreography) : 0;
        if (total <= 0) return;
        l.records = AllocRecords(total);
        if (!l.records) return;
        l.capacity = total;
        l.count = 0;
    }
    // The scene may have grown since the block was sized: never write past its end.
    if (l.count >= l.capacity && !Grow(choreography)) return;
    BoardPatchRecord& r = l.records[l.count++];
    r.patch = patch;
    r.depth = depth;
    r.segment = segment;
    // The colour is fixed here, so a later material change shows only once the list is filled
    // again.
    r.color = BoardPatchColor(patch, segment);
    r.unused = 0;
}

void SortBoardPatchList() {
    BoardList& l = List();
    if (!BoardListActive() || !l.records) return;
    // Smallest depth first; the stable sort keeps patches of equal depth in the order they were
    // added.
    std::stable_sort(l.records, l.records + l.count,
                     [](const BoardPatchRecord& a, const BoardPatchRecord& b) { return a.depth < b.depth; });
}

void RekeyBoardPatchList(const std::function<float(const BoardPatchRecord&)>& key) {
    BoardList& l = List();
    if (!BoardListActive() || !l.records) return;
    // The key function still sees the record's old depth, which its answer then replaces.
    for (std::int32_t i = 0; i < l.count; ++i) l.records[i].depth = key(l.records[i]);
    SortBoardPatchList();
}

bool ReserveBoardPatchList(std::int32_t records) {
    const BoardList& l = List();
    if (!BoardListActive()) return false;
    // A block reserved before the first patch spares AddBoardPatch its initial scene count.
    return records <= l.capacity || Resize(records);
}

void FreeBoardPatchList() {
    BoardList& l = List();
    if (!BoardListActive()) return;
    PoolFree(l.records);
    l.records = nullptr;
    l.count = 0;
    l.capacity = 0;
    l.owner = nullptr;
    // The cached colour can stay: it is read only when a non-null segment matches cachedSegment.
    l.cachedSegment = nullptr;
}

// Five bits a channel, the first in the lowest bits, fractions dropped: {1, 0.5, 0} gives 31, 15
// and 0, packed as 31 + 15 * 32 = 511.
std::uint16_t PackBoardColour(const float rgb[3]) {
    std::uint16_t packed = 0;
    for (int i = 0; i < 3; ++i) {
        float v = rgb[i] * 31.0f;
        int c = v > 0 ? static_cast<int>(v > 31.0f ? 31.0f : v) : 0;  // NaN and negatives give 0
        packed = static_cast<std::uint16_t>(packed | (c << (5 * i)));
    }
    return packed;
}

// A patch's own colour wins over its segment's: taken directly when flagged plain, else through
// the material service. Only segment colours are cached.
std::uint16_t BoardPatchColor(const Patch* patch, const Segment* segment) {
    BoardList& l = List();
    float rgb[3] = {0, 0, 0};
    if (patch && patch->color && (patch->flags & PATCH_PLAIN_COLOR)) {
        std::memcpy(rgb, patch->color, sizeof rgb);
        return PackBoardColour(rgb);
    }
    if (patch && patch->color) {
        if (l.services.materialColour) l.services.materialColour(patch, rgb);
        return PackBoardColour(rgb);
    }
    // A null segment never matches, because null also marks the cache as empty.
    if (segment && segment == l.cachedSegment) return l.cachedColour;
    if (l.services.segmentColour) l.services.segmentColour(segment, rgb);
    l.cachedSegment = segment;
    l.cachedColour = PackBoardColour(rgb);
    return l.cachedColour;
}

// Answers 0 only when a new summary cannot be allocated; an inactive list or null patch counts as
// success.
int UpdateBoardPatchSummary(Patch* patch) {
    if (!BoardListActive() || !patch) return 1;
    float centre[3] = {0, 0, 0};
    for (const float* corner : patch->cornerPos) {
        if (!corner) continue;
        for (int i = 0; i < 3; ++i) centre[i] += corner[i] * 0.25f;
    }
    auto* summary = static_cast<BoardPatchSummary*>(patch->extra);
    if (!summary) {
        void* memory = PoolAlloc(sizeof(BoardPatchSummary));
        if (!memory) return 0;
        // Value-initialised so that surfaceMap does not hold leftover pool bytes when it is freed
        // below.
        summary = new (memory) BoardPatchSummary{};
        patch->extra = summary;
    }
    std::memcpy(summary->centre, centre, sizeof centre);
    PoolFree(summary->surfaceMap);
    // The summary owns the baked map and later returns it with PoolFree, so the service must
    // allocate it from the pool.
    summary->surfaceMap = List().services.bakeSurfaceMap ? List().services.bakeSurfaceMap(patch) : nullptr;
    return 1;
}

void UpdateBoardPatchSummaries(Patch* patches[], int count) {
    for (int i = 0; i < count; ++i) UpdateBoardPatchSummary(patches[i]);
}

void UpdateSegmentBoardSummaries(PatchArray& patches) {
    if (!BoardListActive()) return;
    for (int i = 0; i < patches.Count(); ++i) UpdateBoardPatchSummary(&patches[i]);
}

// Works even while the list is inactive. The map goes first, as its pointer lives in the summary;
// clearing extra makes a second call harmless.
void FreeBoardPatchSummary(Patch* patch) {
    auto* summary = static_cast<BoardPatchSummary*>(patch->extra);
    if (!summary) return;
    PoolFree(summary->surfaceMap);
    PoolFree(summary);
    patch->extra = nullptr;
}

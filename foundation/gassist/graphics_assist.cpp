/*
 * Binds one plug-in library at a time and routes drawing calls to it through a private copy of its
 * function table. Loading fills the shared state, initialising adds the capability bits, and each
 * wrapper looks up its entry in the copy before calling it, so emptying the copy is what silences
 * the wrappers. The order is load, init, contexts and frames, then shutdown. Shutdown lets the
 * plug-in close itself, while unloading serves refusals and failures and also resets the name and
 * the use flag.
 */
#include "foundation/gassist/graphics_assist.h"

#include <cstring>

#include "foundation/gassist/board_driver.h"
#include "foundation/windows/win32.h"

namespace {

// Once the entries are copied, table serves only as the sign that a plug-in is bound; calls go
// through entries. After a shutdown the name, the capabilities and the hook outlive the rest.
struct Binding {
    String name;
    HMODULE module = nullptr;
    const GaFunctionTable* table = nullptr;
    GaFunctionTable entries{};
    std::uint32_t capabilities = 0;
    void (*unbindHook)() = nullptr;
};

Binding& State() {
    // Built on first use, so it is ready even for a caller that runs during the static
    // initialisation of another file.
    static Binding binding;
    return binding;
}

std::uint16_t flagWord = 0;
std::int16_t detailSetting = 0;
float toleranceSetting = 1.0f;

GaVec3 ToGa(const Vec3& v) { return GaVec3{v.x, v.y, v.z}; }

// Name changes go through here so that the board list's copy stays in step with the state.
void SetName(const String& name) {
    State().name = name;
    SetBoardListDriverName(name.Text());
}

}  // namespace

std::uint16_t GetGraphicsAssistFlags() { return flagWord; }
void SetGraphicsAssistFlags(std::uint16_t flags) { flagWord = flags; }
std::int16_t GetGraphicsAssistDetail() { return detailSetting; }
float GetGraphicsAssistTolerance() { return toleranceSetting; }
void SetGraphicsAssistDetail(std::int16_t detail, float tolerance) {
    detailSetting = detail;
    toleranceSetting = tolerance;
}

// The pointer tests come before the version call, so a table with a gap is refused without running
// any of its entries.
bool IsUsableGraphicsAssistTable(const GaFunctionTable& table) {
    // A table without init or capability entries is refused: the program would have to
    // call them at start.
    return table.getVersion && table.init && table.getCapabilities && table.getVersion() == kGaVersion;
}

int LoadGraphicsAssistDriver(const String& name) {
    // The name is stored before anything is tried; each failure below ends in the unload, which
    // turns it back to "None".
    SetName(name);
    if (EqualNoCase(name.Text(), "None")) {
        UnloadGraphicsAssistDriver();
        return 1;
    }
    Binding& b = State();
    b.module = LoadLibraryA(name.Text());
    if (!b.module) {
        UnloadGraphicsAssistDriver();
        return 0;
    }
    b.table = reinterpret_cast<const GaFunctionTable*>(GetProcAddress(b.module, kGaTableSymbol));
    if (!b.table) {
        UnloadGraphicsAssistDriver();
        return 0;
    }
    // One copy: later changes inside the plug-in's own table are not seen.
    std::memcpy(&b.entries, b.table, sizeof b.entries);
    // The copy is judged, not the plug-in's own table, because the copy is what the wrappers will
    // call.
    if (!IsUsableGraphicsAssistTable(b.entries)) {
        UnloadGraphicsAssistDriver();
        return 0;
    }
    return 1;
}

int InitGraphicsAssist() {
    Binding& b = State();
    // Nothing bound counts as success: start-up comes here even after a refused load.
    if (!b.table) return 1;
    const std::int32_t ready = b.entries.init ? b.entries.init() : 0;
    if (!ready) {
        UnloadGraphicsAssistDriver();
        return 0;
    }
    // Asked only once init has succeeded. Until this line the field keeps its earlier value, which
    // is 0 after an unload.
    b.capabilities = b.entries.getCapabilities ? b.entries.getCapabilities() : 0;
    // The plug-in's own answer is passed on, so success is any non-zero value.
    return ready;
}

void ShutdownGraphicsAssist() {
    Binding& b = State();
    // The entry's code lives in the library, so it must run before FreeLibrary. Emptying the
    // fields below makes a second call find nothing to do.
    if (b.entries.shutdown) b.entries.shutdown();
    if (b.module) FreeLibrary(b.module);
    b.module = nullptr;
    b.table = nullptr;
    b.entries = GaFunctionTable{};
}

void UnloadGraphicsAssistDriver() {
    Binding& b = State();
    // Read before the fields are cleared. A library that loaded but was then refused counts as
    // bound, because module is set. If none was bound before, a library that could not be loaded
    // does not count, and the flag and hook are left alone.
    const bool wasBound = b.module || b.table;
    SetName(String("None"));
    if (b.module) FreeLibrary(b.module);
    b.module = nullptr;
    b.table = nullptr;
    b.capabilities = 0;
    b.entries = GaFunctionTable{};
    // The hook comes last, when the entries are already empty, so wrappers called from it reach no
    // plug-in code. Flags of 0x43 become 0x42.
    if (wasBound) {
        flagWord = static_cast<std::uint16_t>(flagWord & ~GA_USE);
        if (b.unbindHook) b.unbindHook();
    }
}

const String& GetGraphicsAssistDriverName() { return State().name; }
bool GraphicsAssistBound() { return State().table != nullptr; }
std::uint32_t GetGraphicsAssistCapabilities() { return State().capabilities; }
GraphicsAssistHook SetGraphicsAssistUnbindHook(GraphicsAssistHook hook) {
    GraphicsAssistHook previous = State().unbindHook;
    State().unbindHook = hook;
    return previous;
}

// These answer the masked bit itself, not 1, so callers should test against 0.
int GraphicsAssistCan3DLines() { return State().capabilities & GA_CAN_3DLINES; }
int GraphicsAssistCanTransform() { return State().capabilities & GA_CAN_TRANSFORM; }
int GraphicsAssistCanSplines() { return State().capabilities & GA_CAN_SPLINES; }
int GraphicsAssistCanPatches() { return State().capabilities & GA_CAN_PATCHES; }
int GraphicsAssistCanPolygons() { return State().capabilities & GA_CAN_POLYGONS; }
int GraphicsAssistClipsChildren() { return 1; }

GaContext GraphicsAssistCreateContext(void* hdc, void* hwnd, std::int16_t detail) {
    const GaFunctionTable& e = State().entries;
    GaContext context = e.createContext ? e.createContext(hdc, hwnd, detail) : nullptr;
    // An empty entry and a null context are treated alike. The unbind hook may therefore run
    // before this call returns to the view that asked.
    if (!context) UnloadGraphicsAssistDriver();
    return context;
}

void GraphicsAssistDeleteContext(GaContext context) {
    if (auto f = State().entries.deleteContext) f(context);
}

void GraphicsAssistSetTransform(GaViewBlock* view, const Transform* transform, int driverTransform,
                                std::int16_t detail, float tolerance) {
    // Any non-zero driverTransform reaches the plug-in as exactly 1.
    if (auto f = State().entries.setTransform) f(view, transform, driverTransform ? 1 : 0, detail, tolerance);
}

void GraphicsAssistDrawPatch(const Patch* patch, const GaVec3* controlBlock, std::int16_t detail) {
    if (auto f = State().entries.drawPatch) f(patch, controlBlock, detail);
}

void GraphicsAssistBeginFrame(GaViewBlock* view, const Choreography* choreography, float ambient,
                              const Vec3& lightDirection) {
    // A local copy: the pointer handed over is good only for the length of the call.
    const GaVec3 light = ToGa(lightDirection);
    if (auto f = State().entries.beginFrame) f(view, choreography, ambient, &light);
}

void GraphicsAssistEndFrame(std::uint16_t toolMode, GaViewBlock* view, const Choreography* choreography,
                            const BoardPatchRecord* list, std::int32_t count, GaPatchEvaluator evaluate) {
    if (auto f = State().entries.endFrame) f(toolMode, view, choreography, list, count, evaluate);
}

bool BoardDrawsPatches() {
    // The plug-in is asked for its type on each call, but only while the patch flag is set. GA_USE
    // is not looked at here.
    return (GetGraphicsAssistFlags() & GA_USE_PATCHES) && GraphicsAssistGetDriverType() == GA_TYPE_BOARD;
}

void GraphicsAssistSetMaterial(GaContext context, const void* colourRecord) {
    if (auto f = State().entries.setMaterial) f(context, colourRecord);
}

void GraphicsAssistPushMaterial(GaContext context, const void* colour) {
    if (auto f = State().entries.pushMaterial) f(context, colour);
}

void GraphicsAssistPopMaterial(GaContext context) {
    if (auto f = State().entries.popMaterial) f(context);
}

void GraphicsAssistSetViewport(void* hdc, GaContext context, int x, int y, int width, int height) {
    if (auto f = State().entries.setViewport) f(hdc, context, x, y, width, height);
}

void GraphicsAssistDrawSplineSegment(const ControlPoint* start, std::int16_t detail) {
    if (auto f = State().entries.drawSplineSegment) f(start, detail);
}

void GraphicsAssistDrawLine(const Vec3& a, const Vec3& b) {
    if (auto f = State().entries.drawLine) f(ToGa(a), ToGa(b));
}

void GraphicsAssistDrawPoint(const Vec3& p) {
    if (auto f = State().entries.drawPoint) f(ToGa(p));
}

void GraphicsAssistSetLineWidth(int width) {
    if (auto f = State().entries.setLineWidth) f(width);
}

std::int16_t GraphicsAssistGetDriverType() {
    auto f = State().entries.getDriverType;
    return f ? f() : std::int16_t{0};
}

void GraphicsAssistDrawPolygon(GaContext context, const Vec3* const vertices[4], const Vec3* const normals[4]) {
    auto f = State().entries.drawPolygon;
    // Leaves before the arrays are read; past this point all eight pointers must be valid.
    if (!f) return;
    GaVec3 v[4], n[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = ToGa(*vertices[i]);
        n[i] = ToGa(*normals[i]);
    }
    f(context, &v[0], &v[1], &v[2], &v[3], &n[0], &n[1], &n[2], &n[3]);
}

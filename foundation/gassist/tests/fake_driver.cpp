// A graphics-assist plug-in for the tests: every entry reports its slot and arguments to
// the test program (through its exported KxFakeGasRecord) and answers what the build
// variant says. Variants: FAKE_VERSION, FAKE_TYPE, FAKE_CAPS, FAKE_INIT (GaInit's answer),
// FAKE_PARTIAL (only the entries the board driver fills), FAKE_NO_INIT (entries 0 and 19
// empty), FAKE_NO_CONTEXT (GaCreateContext fails).
#include <cstdarg>
#include <cstdio>

#include "foundation/gassist/gas_table.h"
#include "foundation/windows/win32.h"

namespace {

// Formats one call and passes it to the running program. GetModuleHandleA(nullptr) names the
// program and not this DLL, and finding the function by name spares the plug-in from linking
// against it. With FAKE_NAME "valid", Record("2 %d %d %d", 1, 1, 4) reports "valid 2 1 1 4".
void Record(const char* format, ...) {
    using RecordFn = void (*)(const char*);
    auto record = reinterpret_cast<RecordFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), "KxFakeGasRecord")));
    // A program without the export gets no reports, but the entries still answer.
    if (!record) return;
    char line[512];
    // n is the length of the name and blank, so the second print starts on the terminating zero
    // and may use only the rest of the buffer; longer text is cut.
    int n = std::snprintf(line, sizeof line, "%s ", FAKE_NAME);
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + n, sizeof line - n, format, args);
    va_end(args);
    // The line lives on this stack frame, so the receiver has to copy it before returning.
    record(line);
}

// Contexts created since this DLL was loaded. Deleting does not lower it, so a number is not used
// again until the next load.
int contexts = 0;

}  // namespace

extern "C" {
// Exported under its plain C name and filled by DllMain, so it is ready when loading the DLL
// returns.
__declspec(dllexport) GaFunctionTable gafunctiontable;
}

static std::int32_t GA_CALL FakeInit() {
    Record("0");
    // Changes to the plug-in's own table after loading must not reach the program.
    gafunctiontable.drawPoint = nullptr;
    return FAKE_INIT;
}
static void GA_CALL FakeShutdown() { Record("1"); }
static GaContext GA_CALL FakeCreateContext(void* hdc, void* hwnd, std::int32_t detail) {
    // Pointers are reported as 0 or 1, since their values differ from run to run. The report comes
    // before the failure below, so a refused creation is logged too.
    Record("2 %d %d %d", hdc != nullptr, hwnd != nullptr, detail);
    if (FAKE_NO_CONTEXT) return nullptr;
    // A made-up handle that is only printed and never dereferenced here: the first is 0x1001,
    // which "%x" reports as 1001.
    return reinterpret_cast<GaContext>(static_cast<std::intptr_t>(0x1000 + ++contexts));
}
static void GA_CALL FakeDeleteContext(GaContext c) { Record("3 %x", static_cast<unsigned>(reinterpret_cast<std::intptr_t>(c))); }
static void GA_CALL FakeSetTransform(GaViewBlock* view, const Transform* t, std::int32_t driverTransform, std::int32_t detail,
                                 float tolerance) {
    // A missing transform is reported as -1.
    Record("4 %d %g %d %d %g", view != nullptr, t ? static_cast<double>(t->t.x) : -1.0, driverTransform, detail,
           static_cast<double>(tolerance));
}
static void GA_CALL FakeDrawPatch(const Patch* patch, const GaVec3* block, std::int32_t detail) {
    // Reads the fifth vector, so a block that is not null must hold at least five; -1 reports a
    // null block.
    Record("5 %d %g %d", patch != nullptr, block ? static_cast<double>(block[4].x) : -1.0, detail);
}
static void GA_CALL FakeBeginFrame(GaViewBlock* view, const Choreography*, float ambient, const GaVec3* light) {
    Record("6 %d %g %g", view != nullptr, static_cast<double>(ambient), light ? static_cast<double>(light->z) : -1.0);
}
static void GA_CALL FakeEndFrame(std::uint32_t toolMode, GaViewBlock*, const Choreography*, const BoardPatchRecord* list,
                             std::int32_t count, GaPatchEvaluator evaluate) {
    Record("7 %u %d %d %d", toolMode, list != nullptr, count, evaluate != nullptr);
}
static void GA_CALL FakeSetMaterial(GaContext, const void* colour) { Record("8 %d", colour != nullptr); }
static void GA_CALL FakePushMaterial(GaContext, const void* colour) { Record("9 %d", colour != nullptr); }
static void GA_CALL FakePopMaterial(GaContext) { Record("10"); }
static void GA_CALL FakeSetViewport(void* hdc, GaContext c, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    Record("11 %d %x %d %d %d %d", hdc != nullptr, static_cast<unsigned>(reinterpret_cast<std::intptr_t>(c)), x, y, w, h);
}
static void GA_CALL FakeDrawSplineSegment(const ControlPoint* cp, std::int32_t detail) {
    Record("12 %d %d", cp != nullptr, detail);
}
static void GA_CALL FakeDrawLine(GaVec3 a, GaVec3 b) {
    Record("13 %g %g %g %g %g %g", static_cast<double>(a.x), static_cast<double>(a.y), static_cast<double>(a.z),
           static_cast<double>(b.x), static_cast<double>(b.y), static_cast<double>(b.z));
}
static void GA_CALL FakeDrawPoint(GaVec3 p) {
    Record("14 %g %g %g", static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z));
}
static void GA_CALL FakeSetColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) { Record("15 %d %d %d", r, g, b); }
static void GA_CALL FakeSetLineWidth(std::int32_t w) { Record("16 %d", w); }
static void GA_CALL FakeDrawPolygon(GaContext, const GaVec3* v0, const GaVec3*, const GaVec3*, const GaVec3* v3,
                                const GaVec3* n0, const GaVec3*, const GaVec3*, const GaVec3* n3) {
    // Takes one component from each end corner and end normal, enough to see that they arrive in
    // their places. These four pointers must not be null.
    Record("17 %g %g %g %g", static_cast<double>(v0->x), static_cast<double>(v3->x), static_cast<double>(n0->y),
           static_cast<double>(n3->z));
}
static std::int16_t GA_CALL FakeGetDriverType() {
    Record("18");
    return FAKE_TYPE;
}
static std::uint32_t GA_CALL FakeGetCapabilities() {
    Record("19");
    return FAKE_CAPS;
}
static std::int32_t GA_CALL FakeGetVersion() {
    Record("20");
    return FAKE_VERSION;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    // Threads starting later also arrive here; filling the table again would bring back the entry
    // that FakeInit cleared.
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    GaFunctionTable& t = gafunctiontable;
    // Starts with every entry null, so whatever is not assigned below stays empty.
    t = GaFunctionTable{};
    // The entry is missing altogether in this variant, which differs from an init that is present
    // and reports failure.
    t.init = FAKE_NO_INIT ? nullptr : FakeInit;
    t.shutdown = FakeShutdown;
    t.createContext = FakeCreateContext;
    t.deleteContext = FakeDeleteContext;
    t.endFrame = FakeEndFrame;
    t.setViewport = FakeSetViewport;
    t.getDriverType = FakeGetDriverType;
    t.getCapabilities = FAKE_NO_INIT ? nullptr : FakeGetCapabilities;
    t.getVersion = FakeGetVersion;
    // The partial variant keeps just the entries assigned above: init, shutdown, contexts, end of
    // frame, viewport and the queries.
    if (!FAKE_PARTIAL) {
        t.setTransform = FakeSetTransform;
        t.drawPatch = FakeDrawPatch;
        t.beginFrame = FakeBeginFrame;
        t.setMaterial = FakeSetMaterial;
        t.pushMaterial = FakePushMaterial;
        t.popMaterial = FakePopMaterial;
        t.drawSplineSegment = FakeDrawSplineSegment;
        t.drawLine = FakeDrawLine;
        t.drawPoint = FakeDrawPoint;
        t.setColor = FakeSetColor;
        t.setLineWidth = FakeSetLineWidth;
        t.drawPolygon = FakeDrawPolygon;
    }
    return TRUE;
}

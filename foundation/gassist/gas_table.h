// The table of drawing entry points that a graphics-assist plug-in (".gas" library)
// exports as the data symbol "gafunctiontable", and the records that travel through it.
// The program and every plug-in include this one header; they must be built for the same
// architecture. Every entry uses the C calling convention (__cdecl on i686).
//
// The program copies the 21 entries once after loading a plug-in and calls an entry only
// when it is not null.
#pragma once

#include <cstdint>

#include "foundation/math/transform.h"

#if defined(_WIN32) && !defined(_WIN64)
#define GA_CALL __cdecl
#else
#define GA_CALL
#endif

#if defined(_WIN32)
#define GA_EXPORT extern "C" __declspec(dllexport)
#else
#define GA_EXPORT extern "C" __attribute__((visibility("default")))
#endif

struct Patch;
struct ControlPoint;
struct Choreography;
struct Segment;

// The name of the exported table.
inline constexpr const char* kGaTableSymbol = "gafunctiontable";
// The only interface version the program accepts.
constexpr std::int32_t kGaVersion = 1;
constexpr int kGaSlotCount = 21;

// A plug-in's own drawing context of one view window; opaque to the program.
using GaContext = void*;

// Three floats passed by value to the line and point entries.
struct GaVec3 {
    float x, y, z;
};

// Capability bits answered by GaGetCapabilities.
enum : std::uint32_t {
    GA_CAN_POLYGONS = 0x01,
    GA_CAN_UNUSED = 0x02,     // no meaning to the program
    GA_CAN_TRANSFORM = 0x04,  // the plug-in does the viewing projection itself
    GA_CAN_PATCHES = 0x08,
    GA_CAN_SPLINES = 0x10,
    GA_CAN_3DLINES = 0x20,
};

// Driver types answered by GaGetDriverType.
enum : std::int16_t {
    GA_TYPE_UNUSABLE = 0,
    GA_TYPE_BOARD = 1,   // draws patches from the board patch list
    GA_TYPE_GENERAL = 2, // any other nonzero value is a general driver too
};

// What a plug-in reads of a view window: the program keeps one per view and hands its
// address wherever an entry takes "the view".
struct GaViewBlock {
    void* deviceContext;              // the window's own device context
    std::int16_t left, top, right, bottom;  // view rectangle in pixels, inclusive
    std::int16_t originX, originY;    // view centre in pixels
    float offsetX, offsetY;           // view pan in model units
    float scale;                      // pixels per model unit
    float focal;                      // 0 parallel, else the perspective divisor
    float aspect;                     // vertical scale factor
    Transform viewTransform;          // world to view
    GaContext context;                // what GaCreateContext returned for the window
};

// One patch of the board patch list (board drivers only).
struct BoardPatchRecord {
    const Patch* patch;
    float depth;             // view-space z of the patch centre
    const Segment* segment;  // the segment that owns the patch
    std::uint16_t color;     // 5 bits a component: bits 0-4 first, 5-9 second, 10-14 third
    std::uint16_t unused;
};
#if !defined(_WIN64) && (defined(_WIN32) || defined(__i386__))
static_assert(sizeof(BoardPatchRecord) == 16, "32-bit board records are 16 bytes");
#endif

// The program's patch evaluator handed to GaEndFrame: a buffer owned by the program,
// overwritten by the next call; nine grid points from float 256, nine normals from 292.
using GaPatchEvaluator = const float*(GA_CALL*)(const Patch* patch);

struct GaFunctionTable {
    std::int32_t(GA_CALL* init)();                                                  // 0
    void(GA_CALL* shutdown)();                                                      // 1
    GaContext(GA_CALL* createContext)(void* hdc, void* hwnd, std::int32_t detail);  // 2
    void(GA_CALL* deleteContext)(GaContext context);                                // 3
    void(GA_CALL* setTransform)(GaViewBlock* view, const Transform* transform, std::int32_t driverTransform,
                                std::int32_t detail, float tolerance);  // 4
    // controlBlock: four corner positions, then the eight edge tangents.
    void(GA_CALL* drawPatch)(const Patch* patch, const GaVec3* controlBlock, std::int32_t detail);  // 5
    void(GA_CALL* beginFrame)(GaViewBlock* view, const Choreography* choreography, float ambient,
                              const GaVec3* lightDirection);  // 6
    void(GA_CALL* endFrame)(std::uint32_t toolMode, GaViewBlock* view, const Choreography* choreography,
                            const BoardPatchRecord* list, std::int32_t count, GaPatchEvaluator evaluate);  // 7
    void(GA_CALL* setMaterial)(GaContext context, const void* colourRecord);                     // 8
    void(GA_CALL* pushMaterial)(GaContext context, const void* colour);                          // 9
    void(GA_CALL* popMaterial)(GaContext context);                                               // 10
    void(GA_CALL* setViewport)(void* hdc, GaContext context, std::int32_t x, std::int32_t y, std::int32_t width,
                               std::int32_t height);  // 11
    void(GA_CALL* drawSplineSegment)(const ControlPoint* start, std::int32_t detail);  // 12
    void(GA_CALL* drawLine)(GaVec3 a, GaVec3 b);                                     // 13
    void(GA_CALL* drawPoint)(GaVec3 p);                                              // 14
    void(GA_CALL* setColor)(std::uint8_t red, std::uint8_t green, std::uint8_t blue);  // 15
    void(GA_CALL* setLineWidth)(std::int32_t width);                                 // 16
    void(GA_CALL* drawPolygon)(GaContext context, const GaVec3* v0, const GaVec3* v1, const GaVec3* v2,
                               const GaVec3* v3, const GaVec3* n0, const GaVec3* n1, const GaVec3* n2,
                               const GaVec3* n3);  // 17
    std::int16_t(GA_CALL* getDriverType)();        // 18
    std::uint32_t(GA_CALL* getCapabilities)();     // 19
    std::int32_t(GA_CALL* getVersion)();           // 20
};
static_assert(sizeof(GaFunctionTable) == kGaSlotCount * sizeof(void*), "one pointer-sized slot per entry");

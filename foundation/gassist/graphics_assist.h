// The program's side of the graphics-assist plug-in: loading a ".gas" library by file
// name, copying and checking its table, initialising it, one wrapper per entry that does
// nothing when the entry is empty, the flag word that routes drawing to the plug-in, and
// shutdown. At most one plug-in is bound at a time.
#pragma once

#include <cstdint>

#include "foundation/gassist/gas_table.h"
#include "foundation/math/vec3.h"
#include "foundation/util/text_string.h"

// Bits of the graphics-assist flag word.
enum : std::uint16_t {
    GA_USE = 0x01,           // UseGAssist: views draw through the plug-in
    GA_USE_3DLINES = 0x02,   // Use3DLine
    GA_USE_SPLINES = 0x04,   // UseSpline
    GA_USE_PATCHES = 0x08,   // UsePatch
    GA_DRIVER_XFORM = 0x10,  // the plug-in projects (capability 0x04 and no polygons)
    GA_USE_POLYGONS = 0x20,  // UsePolygon
    GA_CLIP_CHILDREN = 0x40, // 3D views are created with WS_CLIPCHILDREN | WS_CLIPSIBLINGS
};

std::uint16_t GetGraphicsAssistFlags();
void SetGraphicsAssistFlags(std::uint16_t flags);
// Detail setting (signed; -10 with variable subdivision) and tolerance passed to the plug-in.
std::int16_t GetGraphicsAssistDetail();
float GetGraphicsAssistTolerance();
void SetGraphicsAssistDetail(std::int16_t detail, float tolerance);

// Binds the plug-in named `name` (a bare file name with its extension). "None" in any case
// unbinds and answers 1. Otherwise 1 when the library loads, exports the table, answers
// version 1 and fills its init and capability entries; any failure unbinds and answers 0.
// Does not initialise the plug-in.
int LoadGraphicsAssistDriver(const String& name);
// Initialises the bound plug-in and keeps its capabilities: 1 when nothing is bound or the
// plug-in is ready; 0 (and unbound) when it fails.
int InitGraphicsAssist();
// Shuts the plug-in down and frees its library; name and capability bits stay.
void ShutdownGraphicsAssist();
// Forgets the plug-in without shutting it down: name "None", no table, capabilities 0.
// When a plug-in was bound, flag 0x01 is cleared and the unbind hook runs, so no view goes
// on holding a context of a plug-in that is gone.
void UnloadGraphicsAssistDriver();
const String& GetGraphicsAssistDriverName();
bool GraphicsAssistBound();
std::uint32_t GetGraphicsAssistCapabilities();
// Runs after a bound plug-in has been unbound (views drop their contexts); answers the
// hook it replaces.
using GraphicsAssistHook = void (*)();
GraphicsAssistHook SetGraphicsAssistUnbindHook(GraphicsAssistHook hook);

int GraphicsAssistCan3DLines();
int GraphicsAssistCanTransform();
int GraphicsAssistCanSplines();
int GraphicsAssistCanPatches();
int GraphicsAssistCanPolygons();
int GraphicsAssistClipsChildren();

// True when a table is fit to bind: version entry present and answering 1, init and
// capability entries present. Calls only the version entry.
bool IsUsableGraphicsAssistTable(const GaFunctionTable& table);

// Entry wrappers: each does nothing when its entry is empty.
// A failed or missing context unbinds the plug-in and answers null.
GaContext GraphicsAssistCreateContext(void* hdc, void* hwnd, std::int16_t detail);
void GraphicsAssistDeleteContext(GaContext context);
void GraphicsAssistSetTransform(GaViewBlock* view, const Transform* transform, int driverTransform,
                                std::int16_t detail, float tolerance);
void GraphicsAssistDrawPatch(const Patch* patch, const GaVec3* controlBlock, std::int16_t detail);
void GraphicsAssistBeginFrame(GaViewBlock* view, const Choreography* choreography, float ambient,
                              const Vec3& lightDirection);
// The views hand the board patch list and its count (model/patch/board_patch_list.h).
void GraphicsAssistEndFrame(std::uint16_t toolMode, GaViewBlock* view, const Choreography* choreography,
                            const BoardPatchRecord* list, std::int32_t count, GaPatchEvaluator evaluate);
// True when the board driver is bound and draws patches.
bool BoardDrawsPatches();
void GraphicsAssistSetMaterial(GaContext context, const void* colourRecord);
void GraphicsAssistPushMaterial(GaContext context, const void* colour);
void GraphicsAssistPopMaterial(GaContext context);
void GraphicsAssistSetViewport(void* hdc, GaContext context, int x, int y, int width, int height);
void GraphicsAssistDrawSplineSegment(const ControlPoint* start, std::int16_t detail);
void GraphicsAssistDrawLine(const Vec3& a, const Vec3& b);
void GraphicsAssistDrawPoint(const Vec3& p);
void GraphicsAssistSetLineWidth(int width);
std::int16_t GraphicsAssistGetDriverType();
void GraphicsAssistDrawPolygon(GaContext context, const Vec3* const vertices[4], const Vec3* const normals[4]);

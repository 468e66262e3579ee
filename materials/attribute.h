// Material trees: the value record a material evaluation fills, the attribute node every
// material is built from, and the two leaf nodes (animated colour and fixed values).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include "foundation/math/vec3.h"
#include "foundation/util/text_string.h"
#include "materials/parameters.h"
#include "materials/pool_record.h"

// Which fields of a SurfaceAttrValues hold a value.
enum : uint16_t {
    kSurfRed = 0x0001,
    kSurfGreen = 0x0002,
    kSurfBlue = 0x0004,
    kSurfColor = 0x0007,
    kSurfAmbiance = 0x0008,
    kSurfSpecular = 0x0010,  // size and intensity together
    kSurfTransparency = 0x0100,
    kSurfRoughness = 0x0200,
    kSurfRefraction = 0x0400,
    kSurfReflectivity = 0x0800,
    kSurfEdgeThreshold = 0x2000,
};

// The surface's colour and shading values at a point. Colour is kept blue, green, red;
// transparency, reflectivity and ambiance hold one value three times.
struct SurfaceAttrValues {
    uint16_t flags = 0;
    float blue = 0, green = 0, red = 0;
    float transparency[3] = {0, 0, 0};
    float reflectivity[3] = {0, 0, 0};
    float ambiance[3] = {0, 0, 0};
    float roughness = 0;
    float refraction = 1.0f;
    float specularSize = 0;
    float specularIntensity = 1.0f;
    float edgeThreshold = 0;
};

// Node flags.
enum : uint16_t {
    kAttrModified = 0x0001,   // the material must be saved
    kAttrOutOfDate = 0x0002,  // compute the parameter fields before the next evaluation
};

// Type codes, as stored in material files.
enum : short {
    kAttrBase = 0,
    kAttrTurbulence = 6,
    kAttrBasic = 80,
    kAttrNoise = 82,
    kAttrChecker = 84,
    kAttrGradient = 85,
    kAttrSpherical = 86,
    kAttrBlobby = 87,
    kAttrWave = 100,
};

// Where a swatch is painted: a list row of the Material window, or a test's pixel buffer.
class SwatchCanvas {
public:
    virtual ~SwatchCanvas() = default;
    // Colours are 0x00BBGGRR.
    virtual void FillRect(int left, int top, int right, int bottom, uint32_t color) = 0;
    virtual void SetPixel(int x, int y, uint32_t color) = 0;
    // The Material window's current frame.
    virtual float Frame() const { return 1.0f; }
};

// Frame of the active window, used when a node is evaluated while out of date.
float GetActiveFrame();
void SetActiveFrameSource(float (*source)());

// Text of a string-table entry, or fallback when the table has none.
String AttributeText(int id, const char* fallback);

class ParameterPanel;

// The eleven colour-and-shading channels and their fields in a value record: a field holds
// the channel value times the channel's scale (1/255 for colour, 0.002 for roughness, 0.01
// for the others), refraction 1.0 more.
float BasicChannelToField(int channel, float value);
float BasicFieldToChannel(int channel, float field);
// Stores a field (all three floats of transparency, reflectivity and ambiance), setting
// its flag when asked; nothing for a channel outside 0..10.
void SetBasicField(SurfaceAttrValues& values, int channel, float field, bool setFlag);
float GetBasicField(const SurfaceAttrValues& values, int channel);

class Attribute : public PoolARecord {
public:
    Attribute() = default;
    Attribute(const Attribute&) = delete;
    Attribute& operator=(const Attribute&) = delete;
    // Destroys the whole child chain (child B, then child A, then any further child) and
    // the parameters.
    virtual ~Attribute();

    // Type code written to and read from files.
    virtual short GetType() const = 0;
    // Display name.
    virtual String GetName() const { return String("Not Defined"); }
    // Computes the parameter fields from the channels at frame, records the frame, clears
    // the out-of-date flag and brings the children to the same frame.
    virtual void SetFrame(float frame);
    // Blend weight of a pattern node at a point (the blend takes its absolute value).
    virtual float Pattern(const Vec3& point, float context, float sampleSize);
    // Adds the node's values at a point to out; returns 1.
    virtual int Evaluate(const Vec3& point, float context, SurfaceAttrValues& out, float sampleSize);
    // Writes the node's own lines of a material file; false when a write failed.
    virtual bool Write(FILE* stream);
    // Reads the node's own lines; false on a bad or short record.
    virtual bool Read(FILE* stream, int headerValue, unsigned short version);
    virtual int CanAddTurbulence() const { return 0; }
    // The class's channel default values, or null.
    virtual const float* GetDefaults() const { return nullptr; }
    // Paints the node's sample into a Material window list row.
    virtual void DrawSwatch(int left, int top, int right, int bottom, SwatchCanvas& canvas);
    virtual int CollidesWithBlobs() const { return 0; }
    virtual int CollidesWithObjects() const { return 0; }
    virtual int DiesOnImpact() const { return 0; }
    // Shows the node's values at the panel's frame in the Material window's editor: every
    // field of the node's groups from its channel.
    virtual void FillParameterPanel(ParameterPanel& panel);
    // Paints the node's colour into the editor's swatch button (nothing for a node
    // without a colour of its own).
    virtual void DrawPanelSwatch(int left, int top, int right, int bottom, SwatchCanvas& canvas);

    // Child A and child B of the blend: the first two children that are not turbulence
    // (a turbulence child only disturbs the point).
    Attribute* ChildA() const;
    Attribute* ChildB() const;
    // The first turbulence child, or null.
    class TurbulenceAttribute* FindTurbulence() const;
    // Appends child at the end of the child chain and makes this node its parent.
    void AppendChild(Attribute* child);

    bool IsOutOfDate() const { return (flags & kAttrOutOfDate) != 0; }

    Attribute* firstChild = nullptr;
    Attribute* nextSibling = nullptr;
    Attribute* parent = nullptr;  // not owned; null at a root
    String name;
    float frame = -1.0f;            // frame of the last SetFrame; -1 forces a new one
    ParamSet* parameters = nullptr;  // owned
    uint16_t flags = kAttrOutOfDate;

protected:
    // The shared part of SetFrame: records the frame and brings the children along.
    void FinishSetFrame(float frame);
    // Parameter channel value at the node's frame.
    float Param(int channel, float frame, bool* hasKeys = nullptr) const;
    // Paints the node's evaluated colour pixel by pixel at (x, y, 0).
    void DrawEvaluatedSwatch(int left, int top, int right, int bottom, SwatchCanvas& canvas);
};

// Destroys a material root together with the siblings that follow it.
void DestroyMaterial(Attribute* root);

// The colour and shading leaf: eleven animated channels.
class BasicAttribute : public Attribute {
public:
    // A plain material: a fresh "ATTRIBUTE" set of 11 channels with the class defaults;
    // null when memory runs out.
    static BasicAttribute* CreatePlain(const String& name);

    short GetType() const override { return kAttrBasic; }
    String GetName() const override;
    void SetFrame(float frame) override;
    int Evaluate(const Vec3& point, float context, SurfaceAttrValues& out, float sampleSize) override;
    bool Read(FILE* stream, int headerValue, unsigned short version) override;
    const float* GetDefaults() const override;
    void DrawSwatch(int left, int top, int right, int bottom, SwatchCanvas& canvas) override;
    // Also the transparency method and whether refraction applies.
    void FillParameterPanel(ParameterPanel& panel) override;
    // Channels 0-2 at the canvas frame, each clamped to 0..255.
    void DrawPanelSwatch(int left, int top, int right, int bottom, SwatchCanvas& canvas) override;

    SurfaceAttrValues values;  // the evaluated values
};

// A leaf of fixed values; the base of the procedural textures. It is never written to a
// material file (its values live inline in segment attribute files).
class BaseAttribute : public Attribute {
public:
    BaseAttribute() { flags = 0; }
    short GetType() const override { return kAttrBase; }
    String GetName() const override;
    int Evaluate(const Vec3& point, float context, SurfaceAttrValues& out, float sampleSize) override;
    bool Write(FILE*) override { return true; }
    bool Read(FILE*, int, unsigned short) override { return true; }
    void DrawSwatch(int left, int top, int right, int bottom, SwatchCanvas& canvas) override;
    // The stored values, in the units of the channels they would come from.
    void FillParameterPanel(ParameterPanel& panel) override;
    void DrawPanelSwatch(int left, int top, int right, int bottom, SwatchCanvas& canvas) override;

    SurfaceAttrValues values;
};

// Swatch colour of a record: its red, green and blue times 255 (truncated, clamped).
uint32_t SwatchColor(const SurfaceAttrValues& v);

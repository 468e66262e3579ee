// The template of a view: a picture, or a numbered sequence of pictures (a rotoscope),
// drawn behind the model to trace a shape, with its placement and playback timing. A
// document keeps one per fixed view (0-5); the camera view has a program-wide one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct Image;

// Play modes of a picture sequence.
enum : std::int16_t {
    kTemplateHoldLastFrame = 0,
    kTemplatePingPong = 1,
    kTemplateRepeat = 2,
    kTemplateStop = 3,
};

// One view's template. An empty name is an empty slot.
struct Rotoscope {
    std::string picture;
    std::int32_t placement[2] = {0, 0};  // offset x and y, in model units
    float scale = 0;                     // 1.0: the picture's pixels at view scale 1.0
    // Wait, Start, End, Step and Hold (in frames) of a picture sequence.
    std::int32_t frames[5] = {0, 1, 1, 1, 1};
    std::int16_t mode = kTemplateHoldLastFrame;
};

// The camera view's template, one for the whole program.
Rotoscope& CameraTemplate();

// Where the template of a view lies in the window: its picture of width x height pixels at
// the template's scale and offsets, centred on the view's pan, at the view's scale.
struct TemplatePlacement {
    int x = 0, y = 0, width = 0, height = 0;
};
TemplatePlacement PlaceTemplate(const Rotoscope& t, int pictureWidth, int pictureHeight, float viewScale,
                                float panX, float panY, int centerX, int centerY);

// The image of a template's sequence at a frame, its rows loaded; null when none is set,
// before its wait is over, after a Stop sequence has ended, or when it cannot be read. A
// single picture is the same at every frame.
const Image* RotoscopePicture(const Rotoscope& t, float frame);

// Calls plot(x, y, rgba) (red in the low byte) for each pixel of the window rectangle
// left..right, top..bottom that the picture covers at its place (less a pixel on each side,
// where the frame round it goes), sampled nearest.
void PaintBackdropPicture(const Image& picture, const TemplatePlacement& place, int left, int top, int right,
                          int bottom, const std::function<void(int, int, std::uint32_t)>& plot);

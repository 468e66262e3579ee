// What the Info panels of the figure windows (Character, Skeletal) share: the segment list
// under its label, the draw-mode buttons and the visibility switch, and the Translate, Scale
// and Rotate groups, each three axis switches beside three fields; their filling from a
// segment; the axis switches shown from the figure tools' axis mask.
#pragma once

#include <cstddef>
#include <cstdint>

#include "character/figure.h"
#include "foundation/windows/control_descriptor.h"
#include "foundation/windows/win32.h"

// An axis switch of a panel with its bit of the figure tools' axis mask.
struct AxisSwitch {
    int id;
    std::uint32_t bit;
};

// The ids of one window kind's Info panel controls.
struct FigureInfoIds {
    int segmentLabel;  // the string over the segment list
    int segmentList;
    int curved, vector, bound, visible;
    int limitFirst[3];  // the first axis switch of Translate, Scale and Rotate
    int fieldFirst[3];  // the first field of each (Rotate: latitude, roll, longitude)
};

// The label, the segment list, the draw-mode buttons and the visibility switch, at the top
// of the panel. Answers how many descriptors it wrote.
std::size_t AddFigureInfoHead(ControlDescriptor* list, const FigureInfoIds& ids);
// The Translate, Scale and Rotate groups one below the other from `top`. Answers how many
// descriptors it wrote.
std::size_t AddPlacementGroups(ControlDescriptor* list, const FigureInfoIds& ids, int top);

// The fields show the segment's placement as the members name it (scale in percent, rotation
// as latitude, roll and longitude), the draw-mode buttons its style and the visibility switch
// whether it is shown; with no segment, zeros and every button raised.
void ShowSegmentPlacement(HWND panel, const FigureInfoIds& ids, const Segment* segment, Vec3 Segment::*position,
                          Vec3 Segment::*scale, Vec3 Segment::*angles);
// Each switch pressed where its bit of the figure tools' axis mask is set.
void ShowAxisSwitches(HWND panel, const AxisSwitch* switches, std::size_t count);

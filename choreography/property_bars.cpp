/*
 * Describes the rows of the property bars as a table and moves values between those rows and the
 * channels of an item's set. A control id leads through FindPropertyField to a row, which then
 * drives reading, scrolling and keying. The second half turns a kind and an index into a scene
 * object by rebuilding the kind's list from the choreography on each call, so an index means
 * something only against the scene as it stands. The panel's choice lives in one shared object,
 * and the choreography passed in must not be null.
 */
#include "choreography/property_bars.h"

#include <cmath>
#include <cstring>

#include "choreography/choreography.h"
#include "foundation/util/stored_line.h"
#include "model/channel/channel_eval.h"
#include "model/channel/channel_set.h"

namespace {

constexpr const char* k1 = "%.1f";
constexpr const char* k2 = "%.2f";

// The range in a row limits the scroll bar only: KeyPropertyField does not clamp, so a value from
// elsewhere can be keyed beyond it.
std::vector<PropertyField> MakeFields() {
    return {
        // The light bar: the colour rows sit in their group box, then four rows below it.
        {10830, 10831, 10832, kBarLight, kLightRed, 1, 0, 255, k2},
        {10833, 10834, 10835, kBarLight, kLightGreen, 1, 0, 255, k2},
        {10836, 10837, 10838, kBarLight, kLightBlue, 1, 0, 255, k2},
        {10850, 10851, 10852, kBarLight, kLightIntensity, 1, 0, 1000, k1},
        {10842, 10843, 10844, kBarLight, kLightWidth, 1, 0, 200, k1},
        {10839, 10840, 10841, kBarLight, kLightDistance, 1, 0, 10000, k1},
        {10845, 10846, 10847, kBarLight, kLightFocal, 1, 0, 400, k1},
        // The camera bar.
        {10860, 10861, 10862, kBarCamera, 0, 1, 0, 100, k1},
        {10863, 10864, 10865, kBarCamera, 1, 1, 0, 200, k1},
        {10866, 10867, 10868, kBarCamera, 2, 1, 2, 32, k1},
        {10869, 10870, 10871, kBarCamera, 3, 1, -360, 360, k1},
        {10872, 10873, 10874, kBarCamera, 4, 1, -360, 360, k1},
        {10875, 10876, 10877, kBarCamera, 5, 1, -360, 360, k1},
        {10878, 10879, 10880, kBarCamera, 11, 1, 0, 100, k1},
        {10884, 10885, 10886, kBarCamera, 9, 1, 0, 20000, k1},
        {10887, 10888, 10889, kBarCamera, 10, 1, -100, 100, k1},
        // The figure bar: Scale keys the three scale channels as one.
        {10900, 10901, 10902, kBarFigure, kFigEase, 1, 0, 100, k1},
        {10903, 10904, 10905, kBarFigure, kFigXScale, 3, 0, 1000, k1},
        {10912, 10913, 10914, kBarFigure, kFigRoll, 1, -360, 360, k1},
        {10915, 10916, 10917, kBarFigure, kFigTilt, 1, -360, 360, k1},
        {10918, 10919, 10920, kBarFigure, kFigSwivel, 1, -360, 360, k1},
        // The target bar.
        {10930, 10931, 10932, kBarTarget, 0, 1, 0, 100, k1},
    };
}

}  // namespace

const std::vector<PropertyField>& PropertyFields() {
    // Built on the first call and not changed afterwards, so the row pointers FindPropertyField
    // hands out stay valid.
    static const std::vector<PropertyField> fields = MakeFields();
    return fields;
}

const PropertyField* FindPropertyField(int id) {
    // Label ids are not matched; an edit field and its scroll bar lead to the same row.
    for (const PropertyField& f : PropertyFields())
        if (f.editId == id || f.scrollId == id) return &f;
    return nullptr;
}

float PropertyFieldValue(ChannelSet* set, const PropertyField& field, float frame) {
    // A set with too few channels for the row reads as 0 instead of being indexed past its end.
    if (!set || field.channel >= set->count) return 0.0f;
    return GetChannelValue(set, field.channel, frame);
}

bool KeyPropertyField(ChannelSet* set, const PropertyField& field, float frame, float value) {
    // The whole run of channels must fit before the first is keyed, so a short set is refused
    // untouched. NaN and infinity are refused here too.
    if (!set || field.channel + field.channelCount > set->count || !std::isfinite(value)) return false;
    bool ok = true;
    // SetChannelKey stands left of the && so that it still runs after an earlier channel failed;
    // one failure makes the result false.
    for (short k = 0; k < field.channelCount; ++k)
        ok = SetChannelKey(set, static_cast<short>(field.channel + k), frame, value) != 0 && ok;
    return ok;
}

// Line steps are 1 and page steps 10 whatever the row's range. On the figure's roll row (-360 to
// 360), a page right from 355 gives 365, which is clamped to 360.
bool ScrollPropertyValue(const PropertyField& field, int code, float position, float thumb, float* value) {
    float v = position;
    switch (code) {
        case kScrollLineLeft: v = position - 1.0f; break;
        case kScrollLineRight: v = position + 1.0f; break;
        case kScrollPageLeft: v = position - 10.0f; break;
        case kScrollPageRight: v = position + 10.0f; break;
        case kScrollThumbPosition:
        case kScrollThumbTrack: v = thumb; break;
        case kScrollLeft: v = field.low; break;
        case kScrollRight: v = field.high; break;
        // Leaves before the value is written, so the caller's variable keeps what it held.
        default: return false;  // the end of scrolling (or a code the bars do not know)
    }
    *value = v < field.low ? field.low : v > field.high ? field.high : v;
    return true;
}

int LightTypeButton(float type) {
    // The fraction is cut off, so a channel value between two types, such as 1.9, counts as the
    // lower one. Types 4 to 6 are 0 to 2 without shadows: 6 checks button 2.
    const int t = static_cast<int>(type);
    if (t < 1 || t == 4) return 0;
    if (t == 1 || t == 5) return 1;
    if (t == 2 || t == 6) return 2;
    return 3;  // Klieg, and anything past the known types
}

bool LightCastsShadows(float type) { return static_cast<int>(type) < 4; }

int LightTypeFromButtons(int typeButton, bool shadows) {
    // Reverses LightTypeButton and LightCastsShadows: button 2 without shadows gives 6, which
    // reads back as button 2, no shadows.
    if (typeButton < 0 || typeButton > 3) return -1;
    return typeButton + (shadows ? 0 : 4);
}

bool FigureScaleIsUniform(ChannelSet* set, float frame) {
    // The scale channels are read only from a set with the full figure layout; a smaller one
    // counts as not uniform.
    if (!set || set->count < kFigureChannels) return false;
    const float x = GetChannelValue(set, kFigXScale, frame);
    // The comparison is exact, with no tolerance, so scales that differ slightly are not uniform.
    return GetChannelValue(set, kFigYScale, frame) == x && GetChannelValue(set, kFigZScale, frame) == x;
}

// --- Items ----------------------------------------------------------------------------

PropertyBar BarOfItemKind(int kind) {
    // The three target kinds share one bar, whose single row keys channel 0.
    switch (kind) {
        case kItemCamera: return kBarCamera;
        case kItemLight: return kBarLight;
        case kItemFigure: return kBarFigure;
        case kItemCameraTarget:
        case kItemLightTarget:
        case kItemFigureTarget: return kBarTarget;
        default: return kBarNone;
    }
}

SceneItemChoice& GetSceneItemChoice() {
    static SceneItemChoice choice;
    return choice;
}

namespace {

// The objects of a kind, with the light or figure each set belongs to.
struct ItemEntry {
    ChannelSet* set;
    SceneLight* light;
    FigureNode* figure;
};

// Objects without the wanted set are left out, so an index counts entries, not list positions.
// With two lights of which only the second has a target, index 0 of the light targets is the
// second light.
std::vector<ItemEntry> ItemEntries(Choreography* c, int kind) {
    std::vector<ItemEntry> items;
    switch (kind) {
        case kItemCamera:
            if (c->camera) items.push_back({c->camera, nullptr, nullptr});
            break;
        case kItemCameraTarget:
            if (c->cameraTarget) items.push_back({c->cameraTarget, nullptr, nullptr});
            break;
        case kItemLight:
        case kItemLightTarget:
            for (SceneLight* l = c->lights; l; l = l->next) {
                // The condition covers both tests: a light without a set falls to the right-hand
                // side, gives null and is skipped below.
                ChannelSet* set = l->set && kind == kItemLightTarget ? l->set->target : l->set;
                if (set) items.push_back({set, l, nullptr});
            }
            break;
        case kItemFigure:
        case kItemFigureTarget:
            for (FigureNode* f = c->figures; f; f = f->next) {
                ChannelSet* set = f->set && kind == kItemFigureTarget ? f->set->target : f->set;
                if (set) items.push_back({set, nullptr, f});
            }
            break;
        default:
            break;
    }
    return items;
}

}  // namespace

std::vector<ChannelSet*> ListSceneItems(Choreography* c, int kind) {
    std::vector<ChannelSet*> sets;
    for (const ItemEntry& e : ItemEntries(c, kind)) sets.push_back(e.set);
    return sets;
}

ChannelSet* SelectSceneItem(Choreography* c, SceneItemChoice* choice, int index) {
    const std::vector<ItemEntry> items = ItemEntries(c, choice->kind);
    // The index is stored even when the list is empty, so the choice then holds 0 rather than a
    // stale number.
    if (index < 0 || index >= static_cast<int>(items.size())) index = 0;
    choice->index = index;
    if (items.empty()) return nullptr;
    const ItemEntry& e = items[static_cast<size_t>(index)];
    // Choosing a target leaves the current light or figure as it was, although the entry knows its
    // owner.
    if (choice->kind == kItemLight) c->currentLight = e.light;
    if (choice->kind == kItemFigure) c->currentFigure = e.figure;
    return e.set;
}

ChannelSet* ChosenItemSet(Choreography* c, const SceneItemChoice& choice) {
    const std::vector<ItemEntry> items = ItemEntries(c, choice.kind);
    // Unlike SelectSceneItem, a stale index gives null here and does not fall back to the first
    // item.
    if (choice.index < 0 || choice.index >= static_cast<int>(items.size())) return nullptr;
    return items[static_cast<size_t>(choice.index)].set;
}

bool ChooseItemOnPath(Choreography* c, const Path* path, SceneItemChoice* choice) {
    // Without this test a null path would match the first item that runs on no path.
    if (!path) return false;
    constexpr int kOrder[] = {kItemCamera, kItemCameraTarget, kItemLight, kItemFigure, kItemLightTarget,
                              kItemFigureTarget};
    for (int kind : kOrder) {
        const std::vector<ItemEntry> items = ItemEntries(c, kind);
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].set->path != path) continue;
            // Only the choice is set; the current light or figure changes when SelectSceneItem is
            // called with it.
            choice->kind = kind;
            choice->index = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

void RenameSceneLight(Choreography* c, const String& name) {
    SceneLight* light = c->currentLight;
    if (!light || !light->set) return;
    // The light's name is stored first because the target's name is built from the stored form,
    // not from the text passed in.
    light->set->name = NameForLine(name.Text()).c_str();
    if (light->set->target) light->set->target->name = TargetSetName(light->set->name);
}

/*
 * Builds the table through which channel sets are reached by kind of object, in a fixed row order
 * from camera to dynamics. A row carries its name, its channel names and three functions: one
 * gives the first object, one steps to the next, and one finds an object's channel set. Objects
 * travel as untyped pointers, so the three functions of a row must agree on the real type. The
 * names are fetched while the table is built, but the objects are looked up at each call.
 */
#include "choreography/scene_channels.h"

#include <string>

#include "choreography/choreography.h"
#include "foundation/util/user_seam.h"
#include "model/channel/channel_set.h"

namespace {

// Row names and the channel names of the kinds the choreography engine does not name.
enum : int {
    kIdCamera = 315,
    kIdLight = 316,
    kIdXTranslate = 604,
    kIdYTranslate = 605,
    kIdZTranslate = 606,
    kIdTarget = 639,
    kIdLightTarget = 15040,
    kIdFigure = 15041,
    kIdFigureTarget = 15042,
    kIdDynamics = 15043,
    kIdEase = 15044,
    kIdXSpin = 15045,
    kIdYSpin = 15046,
    kIdZSpin = 15047,
    kIdSpinAngle = 15048,
    // The channel names of the camera, lights and figures follow one another.
    kIdFirstCameraChannel = 15050,
    // The camera names have the twelve ids 15050 to 15061; a thirteenth would run into the light
    // names.
    kIdFirstLightChannel = 15062,
    // Nine ids, 15062 to 15070, are left for the light names.
    kIdFirstFigureChannel = 15071,
};

String Text(int id, const char* english) {
    // The English text goes in first, so it is the result whenever LoadText leaves the string
    // alone.
    std::string text = english ? english : "";
    Seam().LoadText(id, &text);
    return String(text.c_str());
}

std::vector<String> DynamicsNames() {
    return {Text(kIdXTranslate, "X-Translate"), Text(kIdYTranslate, "Y-Translate"), Text(kIdZTranslate, "Z-Translate"),
            Text(kIdXSpin, "X-Spin-About"),     Text(kIdYSpin, "Y-Spin-About"),     Text(kIdZSpin, "Z-Spin-About"),
            Text(kIdSpinAngle, "Spin-Angle")};
}

// The engine's English names of a kind's channels, as the string table gives them.
std::vector<String> Localized(const std::vector<String>& english, int firstId) {
    // Names and ids are paired by position: the third camera channel takes 15050 + 2 = 15052.
    // Reordering the engine's names would need the same change in the string table.
    std::vector<String> names;
    for (std::size_t i = 0; i < english.size(); ++i) names.push_back(Text(firstId + static_cast<int>(i), english[i].c_str()));
    return names;
}

// For rows whose object is the channel set, not a list node that holds one.
ChannelSet* SetItself(void* object) { return static_cast<ChannelSet*>(object); }

// Forward along a list from `from` (included) to the first element `has` accepts.
template <typename T, typename Has>
T* FirstWith(T* from, Has has) {
    // A null start is fine and gives null, which lets callers pass the next pointer of the last
    // element.
    for (T* e = from; e; e = e->next)
        if (has(e)) return e;
    return nullptr;
}

}  // namespace

// The functions keep the choreography pointer, so it must outlive the table. They read its lists
// when called, so lights or figures added later are found without building the table again.
ChannelObjectTable ChoreographyChannelObjects(Choreography* c) {
    ChannelObjectTable table;
    // Ends the walk after one object, for the camera and its target, which are not in lists.
    auto none = [](void*) -> void* { return nullptr; };
    const std::vector<String> ease = {Text(kIdEase, "Ease")};

    table.push_back({Text(kIdCamera, "Camera"), Localized(GetCameraChannelNames(), kIdFirstCameraChannel), [c]() -> void* { return c->camera; }, none,
                     SetItself});
    table.push_back({Text(kIdTarget, "Target"), ease, [c]() -> void* { return c->cameraTarget; }, none, SetItself});

    auto lightSet = [](void* o) { return static_cast<SceneLight*>(o)->set; };
    table.push_back({Text(kIdLight, "Light"), Localized(GetLightChannelNames(), kIdFirstLightChannel), [c]() -> void* { return c->lights; },
                     [](void* o) -> void* { return static_cast<SceneLight*>(o)->next; }, lightSet});

    // Used for both the first and the next step, so lights without a target are passed over. If
    // only the second of three lights has one, the walk gives that light and then null.
    auto hasTarget = [](SceneLight* l) { return l->set && l->set->target; };
    table.push_back({Text(kIdLightTarget, "Light Target"), ease,
                     [c, hasTarget]() -> void* { return FirstWith(c->lights, hasTarget); },
                     [hasTarget](void* o) -> void* { return FirstWith(static_cast<SceneLight*>(o)->next, hasTarget); },
                     [](void* o) -> ChannelSet* {
                         SceneLight* l = static_cast<SceneLight*>(o);
                         return l->set ? l->set->target : nullptr;
                     }});

    // A figure can turn up in three rows, as itself, for its target and for its dynamics; the
    // object is the same node and only the set taken from it differs.
    auto nextFigure = [](void* o) -> void* { return static_cast<FigureNode*>(o)->next; };
    table.push_back({Text(kIdFigure, "Figure"), Localized(GetPathChannelNames(), kIdFirstFigureChannel), [c]() -> void* { return c->figures; },
                     nextFigure, [](void* o) { return static_cast<FigureNode*>(o)->set; }});

    auto figureTarget = [](FigureNode* f) { return f->set && f->set->target; };
    table.push_back(
        {Text(kIdFigureTarget, "Figure Target"), ease,
         [c, figureTarget]() -> void* { return FirstWith(c->figures, figureTarget); },
         [figureTarget](void* o) -> void* { return FirstWith(static_cast<FigureNode*>(o)->next, figureTarget); },
         [](void* o) -> ChannelSet* {
             FigureNode* f = static_cast<FigureNode*>(o);
             return f->set ? f->set->target : nullptr;
         }});

    // Tests for the dynamics alone, not for their motion set, so the set function of this row can
    // still give null for a listed figure.
    auto dynamics = [](FigureNode* f) { return f->dynamics != nullptr; };
    table.push_back({Text(kIdDynamics, "Dynamics"), DynamicsNames(),
                     [c, dynamics]() -> void* { return FirstWith(c->figures, dynamics); },
                     [dynamics](void* o) -> void* { return FirstWith(static_cast<FigureNode*>(o)->next, dynamics); },
                     [](void* o) -> ChannelSet* {
                         FigureNode* f = static_cast<FigureNode*>(o);
                         return f->dynamics ? f->dynamics->motion : nullptr;
                     }});
    return table;
}

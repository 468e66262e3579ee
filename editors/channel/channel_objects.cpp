/*
 * Turns a row's callbacks into a list of objects, finds which row and position hold a given set,
 * and builds rows out of channel type records. The built rows hold only function pointers and
 * `context`, and the walk runs afresh for each listing, so `context` must still be valid then.
 */
#include "editors/channel/channel_objects.h"

#include "model/channel/channel_set.h"
#include "model/channel/channel_type.h"

std::vector<ChannelObject> ListChannelObjects(const ChannelObjectKind& kind, int limit) {
    std::vector<ChannelObject> objects;
    if (!kind.first || !kind.next || !kind.setOf) return objects;
    int walked = 0;
    // `limit` counts objects visited, with or without a set: with limit 3 and one of the first
    // three lacking a set, two entries come back.
    for (void* o = kind.first(); o && walked < limit; o = kind.next(o), ++walked)
        if (ChannelSet* set = kind.setOf(o)) objects.push_back({o, set});
    return objects;
}

bool FindChannelObject(const ChannelObjectTable& table, const ChannelSet* set, int* row, int* index) {
    for (std::size_t r = 0; r < table.size(); ++r) {
        const std::vector<ChannelObject> objects = ListChannelObjects(table[r]);
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if (objects[i].set != set) continue;
            *row = static_cast<int>(r);
            *index = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

ChannelObjectTable ChannelTypeObjects(ChannelType* const* types, int count, void* context) {
    ChannelObjectTable table;
    for (int i = 0; i < count; ++i) {
        ChannelType* type = types[i];
        // A null entry makes no row, so {A, null, B} puts B at row 1, not 2.
        if (!type) continue;
        ChannelObjectKind kind;
        kind.name = type->name;
        for (int c = 0; c < type->channelCount; ++c) kind.channelNames.push_back(type->channelNames[c]);
        auto navigate = type->navigate;
        auto setOf = type->channelSet;
        kind.first = [navigate, context]() { return navigate ? navigate(context, 0x02) : nullptr; };
        kind.next = [navigate](void* o) { return navigate ? navigate(o, 0x01) : nullptr; };
        kind.setOf = [setOf](void* o) { return setOf ? setOf(o) : nullptr; };
        table.push_back(std::move(kind));
    }
    return table;
}

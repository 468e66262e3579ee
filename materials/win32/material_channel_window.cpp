// The Material window's channels in the Channel window.
#include "editors/channel/win32/channel_window.h"
#include "foundation/windows/window_registry.h"
#include "materials/attribute.h"
#include "materials/material_tree_edit.h"
#include "materials/win32/material_state.h"

// Turns each category into an object kind whose closures walk the tree from start. The closures
// keep the raw node pointer, so the windows using them must be closed before the tree is changed
// or freed.
ChannelObjectTable MaterialChannelObjects(const std::vector<MaterialChannelCategory>& table, Attribute* start) {
    ChannelObjectTable objects;
    for (const MaterialChannelCategory& category : table) {
        ChannelObjectKind kind;
        kind.name = category.name;
        kind.channelNames = category.channelNames;
        // The function pointers are copied out so that the closures hold no reference to the
        // table, which may go before them.
        Attribute* (*find)(Attribute*, int) = category.findNode;
        ParamSet* (*setOf)(Attribute*) = category.channelSet;
        kind.first = [find, start]() -> void* { return start ? find(start, kFindFirstNode) : nullptr; };
        kind.next = [find](void* object) -> void* { return find(static_cast<Attribute*>(object), kFindNextNode); };
        kind.setOf = [setOf](void* object) { return setOf(static_cast<Attribute*>(object)); };
        objects.push_back(std::move(kind));
    }
    return objects;
}

void OpenMaterialChannelWindow(Attribute* node, const std::string& caption,
                               const std::vector<MaterialChannelCategory>& table, Window* materialWindow) {
    if (!node || !node->parameters) return;
    // One tree at a time: a window on another material's tree closes first.
    const Attribute* tree = RootOf(node);
    // Closing also clears channelTree, so the new tree is recorded only after this, and only when
    // the open call answers 0.
    if (PanelState().channelTree != tree) CloseMaterialChannelWindows();
    if (OpenChannelWindow(node->parameters, caption, MaterialChannelObjects(table, node), materialWindow) == 0)
        PanelState().channelTree = tree;
}

void CloseMaterialChannelWindows() {
    PanelState().channelTree = nullptr;
    CloseChannelWindows(kKindMaterials);
}

// Channel windows can show other sources too, so each is asked for its source kind and only those
// on materials are redrawn.
void RedrawMaterialChannelWindows() {
    ForEachWindowOfKind(kKindChannel, nullptr, nullptr, [](Window* w, void*) {
        auto* c = dynamic_cast<ChannelWindow*>(w);
        if (c && c->SourceKind() == kKindMaterials) c->Redraw(0);
        return 1;
    });
}

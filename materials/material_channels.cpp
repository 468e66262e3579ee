/*
 * Builds the table of material node classes with their channel names, and the walk that steps
 * through the nodes of one class in a material tree. Each row carries its own instance of the
 * walk, made for its type code, but all instances share one remembered root. A first-search sets
 * that root and a next-search relies on it, so a search in one category also moves the starting
 * tree of the others.
 */
#include "materials/material_channels.h"

#include "materials/attribute.h"
#include "materials/material_list.h"
#include "materials/material_tree_edit.h"
#include "resources/material_ids.h"

namespace {

// The tree the last first-search started from; a later step walks it again, and finds
// nothing once the tree is no longer a material in use.
Attribute* g_searchRoot = nullptr;

// Appends a node, its children, then its later siblings. The depth limit bounds the recursion:
// nodes more than 64 levels below the start are left out.
void PreOrder(Attribute* node, std::vector<Attribute*>* out, int depth) {
    for (; node && depth <= 64; node = node->nextSibling) {
        out->push_back(node);
        PreOrder(node->firstChild, out, depth + 1);
    }
}

// Compares addresses only and never reads through root, so it can be asked about a remembered tree
// that may be gone.
bool IsMaterialInUse(const Attribute* root) {
    for (MaterialListNode* n = GetMaterialList(); n; n = n->next)
        if (n->attribute == root) return true;
    return false;
}

// The type is a template argument because a table row holds a plain function pointer, which cannot
// carry the type itself.
template <short Type>
Attribute* FindNode(Attribute* node, int mode) {
    std::vector<Attribute*> nodes;
    if (mode == kFindFirstNode || mode == kFindFirstNodeAgain) {
        g_searchRoot = RootOf(node);
        PreOrder(g_searchRoot, &nodes, 0);
        for (Attribute* n : nodes)
            if (n->GetType() == Type) return n;
        return nullptr;
    }
    // This check must come before the walk, which would otherwise follow the pointers of a tree no
    // longer in the list.
    if (!g_searchRoot || !IsMaterialInUse(g_searchRoot)) return nullptr;
    PreOrder(g_searchRoot, &nodes, 0);
    bool passed = false;
    for (Attribute* n : nodes) {
        // Tested before `passed` is set, so the given node is never its own successor. A node that
        // is not in the remembered tree never sets it, and the search ends in null.
        if (passed && n->GetType() == Type) return n;
        if (n == node) passed = true;
    }
    return nullptr;
}

ParamSet* ChannelSetOf(Attribute* node) { return node ? node->parameters : nullptr; }

// One category before its texts are looked up: each name is a string id paired with a literal, and
// both go to AttributeText.
struct Row {
    int nameId;
    const char* name;
    short type;
    Attribute* (*find)(Attribute*, int);
    std::vector<std::pair<int, const char*>> channels;
};

std::vector<std::pair<int, const char*>> Translates() {
    return {{604, "X-Translate"}, {605, "Y-Translate"}, {606, "Z-Translate"}};
}
std::vector<std::pair<int, const char*>> Scales() { return {{622, "X-Scale"}, {623, "Y-Scale"}, {624, "Z-Scale"}}; }
std::vector<std::pair<int, const char*>> Particles() {
    return {{631, "Life"},    {632, "Rate"},    {633, "Velocity"}, {628, "Force-X"},
            {629, "Force-Y"}, {630, "Force-Z"}, {634, "Friction"}, {635, "Viscosity"}};
}
// Appends the lists from left to right; that order becomes the channel order of the row.
template <typename... Lists>
std::vector<std::pair<int, const char*>> Join(Lists... lists) {
    std::vector<std::pair<int, const char*>> out;
    (out.insert(out.end(), lists.begin(), lists.end()), ...);
    return out;
}

// A name's place in its list is its channel number, so names must not be reordered. For the
// Checker, translates take 0 to 2, scales 3 to 5 and Blur 6, the same numbers the editor's fields
// use.
std::vector<Row> Rows() {
    using L = std::vector<std::pair<int, const char*>>;
    return {
        {IDS_TYPE_ATTRIBUTE, "Attribute", kAttrBasic, FindNode<kAttrBasic>,
         L{{614, "Red"},
           {616, "Green"},
           {615, "Blue"},
           {678, "Specular Size"},
           {679, "Specular Intensity"},
           {346, "Ambiance"},
           {617, "Roughness"},
           {341, "Reflectivity"},
           {331, "Transparency"},
           {680, "Edge Threshold"},
           {618, "Refraction"}}},
        {IDS_TYPE_CHECKER, "Checker", kAttrChecker, FindNode<kAttrChecker>, Join(Translates(), Scales(), L{{625, "Blur"}})},
        {IDS_TYPE_GRADIENT, "Gradient", kAttrGradient, FindNode<kAttrGradient>,
         L{{683, "Start-X"},
           {684, "Start-Y"},
           {685, "Start-Z"},
           {686, "End-X"},
           {687, "End-Y"},
           {688, "End-Z"},
           {680, "Edge Threshold"}}},
        {IDS_TYPE_NOISE, "Noise", kAttrNoise, FindNode<kAttrNoise>, Join(Translates(), Scales())},
        {IDS_TYPE_SPHERICAL, "Spherical", kAttrSpherical, FindNode<kAttrSpherical>,
         Join(Translates(), Scales(), L{{625, "Blur"}, {626, "Radius 1"}, {627, "Radius 2"}})},
        {IDS_TYPE_BLOBBY, "Blobby", kAttrBlobby, FindNode<kAttrBlobby>,
         Join(Particles(), L{{699, "Size At Birth"}, {700, "Size Tolerence"}, {701, "Size At Death"}, {702, "Blobbiness"}})},
        // No node class carries type 88: its category is listed and finds nothing.
        {IDS_TYPE_TAILS, "Tails", 88, FindNode<88>, Join(Particles(), L{{IDS_TAILS_NINTH_CHANNEL, "Tail Length"}})},
        {IDS_TYPE_WAVE, "Wave", kAttrWave, FindNode<kAttrWave>,
         Join(Translates(), L{{670, "Amplitude"}, {671, "Wave Length"}, {672, "Damping"}, {673, "Propagate"}, {674, "Cycle"}})},
        {IDS_TYPE_TURBULENCE, "Turbulence", kAttrTurbulence, FindNode<kAttrTurbulence>,
         Join(Translates(), Scales(), L{{670, "Amplitude"}})},
    };
}

}  // namespace

const std::vector<MaterialChannelCategory>& GetMaterialChannelTable() {
    // The texts are fetched once, during the first call, and kept for the rest of the run.
    static const std::vector<MaterialChannelCategory> table = [] {
        std::vector<MaterialChannelCategory> built;
        for (const Row& row : Rows()) {
            MaterialChannelCategory c;
            c.name = AttributeText(row.nameId, row.name);
            for (const auto& channel : row.channels) c.channelNames.push_back(AttributeText(channel.first, channel.second));
            c.type = row.type;
            c.findNode = row.find;
            c.channelSet = ChannelSetOf;
            built.push_back(c);
        }
        return built;
    }();
    return table;
}

#include "materials/material_file.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/util/file_io.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/save_scope.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/user_seam.h"
#include "materials/attribute.h"
#include "materials/line_input.h"
#include "materials/procedural_attributes.h"

namespace {

bool TreeHasFixedValues(const Attribute* node, int depth) {
    if (depth > kMaxMaterialDepth) return true;
    for (; node; node = node->nextSibling)
        if (node->GetType() == kAttrBase || TreeHasFixedValues(node->firstChild, depth + 1)) return true;
    return false;
}

bool WriteChain(FILE* f, Attribute* node) {
    for (; node; node = node->nextSibling) {
        if (!node->Write(f)) return false;
        if (std::fprintf(f, "%d %d\n", node->nextSibling ? 1 : 0, node->firstChild ? 1 : 0) <= 0) return false;
        if (node->firstChild && !WriteChain(f, node->firstChild)) return false;
    }
    return true;
}

}  // namespace

int WriteMaterialFile(Attribute* root, int* error) {
    if (error) *error = 0;
    if (!root || root->name.Length() == 0 || TreeHasFixedValues(root, 0)) return 0;
    if (!ApproveReplacing(root->name) || !CreateDirectoryPath(root->name)) return 0;
    // Written beside the file and moved over it at the end, so a failed write leaves the
    // old file as it was.
    ReplacingFile file;
    if (!file.Open(root->name)) {
        // (A name refused, or a folder left no room, has been said; nothing else is known then.)
        if (error && !InFailedSave() && !file.OpenRefusalSaid()) *error = LastSystemError();
        return 0;
    }
    FILE* f = file.Stream();
    {
        const BusyScope busy;
        bool ok = std::fprintf(f, "MATE 2 %hd %hd %hd %hd %hd\n", short(0), short(1), short(0), short(0),
                               short(0)) > 0;
        ok = ok && WriteChain(f, root);
        // The system's code of a write it refused, taken at once (a line refused for what it
        // holds, which says so itself, is no write the system refused).
        const int writeError = ok || InFailedSave() || !std::ferror(f) ? 0 : LastSystemError();
        if (!ok) file.Fail();
        if (!file.Commit()) {
            if (error) *error = writeError != 0 ? writeError : file.Error();
            return 0;
        }
    }
    root->flags &= ~kAttrModified;
    return 1;
}

Attribute* ReadMaterialRef(const String& name, bool* exists) {
    LoadScope scope;
    if (exists) *exists = FileExists(name) != 0;
    KeepFileStamp(name);
    // A failed open or read, the first included, refuses the file, saying so, and fails the
    // read (ReadingFile): never a material cut short.
    ReadingFile file(name);
    FILE* f = file.get();
    if (!f) return nullptr;
    char magic[8] = {0};
    short h[6];
    Attribute* root = nullptr;
    int fields = ScanLine(f, "%7s %hd %hd %hd %hd %hd %hd", magic, &h[0], &h[1], &h[2], &h[3], &h[4], &h[5]);
    bool ok = fields == 7 && std::strcmp(magic, "MATE") == 0 && h[0] >= 1;
    const bool ofKind = ok;
    try {
        ok = ok && ReadMaterialFile(name, &root, f, h[2], static_cast<unsigned short>(h[0]));
    } catch (...) {
        // Memory refused on the way (the recovery point's OutOfMemory, a container's refusal):
        // nothing read stays behind.
        DestroyMaterial(root);
        throw;
    }
    // After the tree: the last node's links ("0 0") close it, read whole; a version 1 file
    // ends with a flag, a number, which without its line end was cut there.
    bool cut = false;
    if (ok) {
        const RecordsEnd end = EndOfCountedRecords(f, h[0] >= 2 ? LastLine::kClosing : LastLine::kCouldBeCut);
        ok = end == RecordsEnd::kEnd;
        cut = end == RecordsEnd::kCutShort;
    } else {
        cut = ofKind && OnlyEndRemains(f);
    }
    // A material cut short is said, naming it, and marked unread, so no save writes over it
    // unasked; the read it is part of fails.
    if (cut && !file.Refused() && !scope.Failed()) RefuseFile(name, FileFault::kCutShort);
    if (file.Refused()) ok = false;
    file.Close();
    // A node name or a channel that could not be had would be saved blank or lost.
    if (!ok || scope.Failed()) {
        DestroyMaterial(root);
        return nullptr;
    }
    root->parent = nullptr;
    return root;
}

namespace {

// Reads a child chain into node's children and sets their parent.
bool ReadChildren(Attribute* node, FILE* f, int headerValue, unsigned short version, int depth) {
    Attribute* chain = nullptr;
    bool ok = ReadMaterialFile("untitled.mat", &chain, f, headerValue, version, depth + 1) != 0;
    node->AppendChild(chain);
    return ok;
}

}  // namespace

int ReadMaterialFile(const String& name, Attribute** root, FILE* f, int headerValue, unsigned short version,
                     int depth) {
    if (depth > kMaxMaterialDepth) return 0;
    Attribute* previous = nullptr;
    for (;;) {
        short type, ignored;
        if (ScanLine(f, "%hd", &type) != 1 || ScanLine(f, "%hd", &ignored) != 1) return 0;
        Attribute* node = CreateAttribute(type);
        if (!node) return 0;
        node->name = name;
        if (version >= 2) {
            // Linked first, so that the caller's clean-up reaches it when reading fails.
            if (previous)
                previous->nextSibling = node;
            else
                *root = node;
        } else {
            node->nextSibling = *root;
            *root = node;
        }
        if (!node->Read(f, headerValue, version)) return 0;
        if (version >= 2) {
            short hasNext, hasChildren;
            if (ScanLine(f, "%hd %hd", &hasNext, &hasChildren) != 2) return 0;
            if (hasChildren && !ReadChildren(node, f, headerValue, version, depth)) return 0;
            if (node->GetType() == kAttrBlobby && node->firstChild &&
                !static_cast<BlobbyAttribute*>(node)->BindBlobMaterial())
                return 0;
            if (hasNext != 1) return 1;
            previous = node;
            continue;
        }
        // Version 1: child A and child B, each behind its own flag line.
        short hasA, hasB;
        if (ScanLine(f, "%hd", &hasA) != 1) return 0;
        if (hasA && !ReadChildren(node, f, headerValue, version, depth)) return 0;
        if (ScanLine(f, "%hd", &hasB) != 1) return 0;
        if (hasB && !ReadChildren(node, f, headerValue, version, depth)) return 0;
        if (node->GetType() == kAttrBlobby && node->firstChild &&
            !static_cast<BlobbyAttribute*>(node)->BindBlobMaterial())
            return 0;
        return 1;
    }
}

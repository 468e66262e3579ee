#include "model/io/mapped_export.h"

#include <cstring>

#include "model/io/material_maps.h"

bool NameMappedExport(const String& name, int frame, const char* extension, String* target) {
    *target = ExportFrameName(name, frame, extension);
    // A name the pool could not hold (it comes back short) would give this export another's
    // maps.
    const String own = target->BaseName();
    const char* fileName = target->FileNamePart();
    const char* dot = target->ExtensionPtr();
    const std::size_t length = fileName ? (dot ? std::size_t(dot - 1 - fileName) : std::strlen(fileName)) : 0;
    if (own.Length() != length) return false;
    // The form after the stem keeps a model's QTM and CTM maps apart.
    const String form(*extension == '.' ? extension + 1 : extension);
    if (form.Length() != std::strlen(*extension == '.' ? extension + 1 : extension)) return false;
    SetExportMapFolder(JoinPath(target->Directory(), String("maps")), own, form);
    return true;
}

bool OpenMappedExport(ExportFile& file, const String& name, int frame, const char* extension) {
    // Named before the file is made: memory refused to the maps' folder then leaves by its
    // exception with no file open, and a file that could not be made uses no maps.
    String target;
    return NameMappedExport(name, frame, extension, &target) && file.Open(target);
}

void WriteVectorTable(std::FILE* f, const char* title, const VertexTable& table) {
    std::fprintf(f, "%s %d\n", title, table.Count());
    for (int i = 0; i < table.Count(); ++i) std::fprintf(f, "%f %f %f\n", table[i].x, table[i].y, table[i].z);
}

void WriteNumberLines(std::FILE* f, const int* points, const int* normals, int count) {
    std::fputc('c', f);
    for (int k = 0; k < count; ++k) std::fprintf(f, " %d", points[k]);
    std::fputs("\nn", f);
    for (int k = 0; k < count; ++k) std::fprintf(f, " %d", normals[k]);
    std::fputc('\n', f);
}

void WriteGridTail(std::FILE* f, const PatchGrid& lines, int side) {
    const char* text[4] = {lines.colorLine, lines.opaqueLine, lines.transparencyLine, lines.cookieLine};
    for (const char* line : text) std::fprintf(f, "#%.255s\n", line);
    const double step = 1.0 / (side - 1);
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) std::fprintf(f, " %g %g", i * step, j * step);
        std::fputc('\n', f);
    }
}

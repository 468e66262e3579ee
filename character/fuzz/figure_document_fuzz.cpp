// Fuzz target of a figure document: the input is the figure file (KX_FUZZ_ROLE "fig") or the
// attribute, skin or identities file beside the tests' figure ("att", "ski", "cid"). The figure is opened the
// way the Character window opens one, posed at a few frames with its materials brought to
// each, and saved under another name with its attribute and skin files.
#include <string>

#include "character/figure.h"
#include "character/figure_file.h"
#include "materials/material_list.h"
#include "testing/fuzz/fuzz_figures.h"
#include "testing/fuzz/fuzz_harness.h"

namespace {

const std::string kRole = KX_FUZZ_ROLE;

void Body(const std::uint8_t* data, std::size_t size) {
    std::string path = fuzz::FixtureFigurePath();
    if (kRole == "fig")
        path = fuzz::WriteInput(data, size, "Hero/in.fig");
    else
        fuzz::WriteInput(data, size, "Hero/Hero." + kRole);
    Figure* figure = fuzz::OpenFigure(path);
    if (figure) {
        fuzz::PoseFigure(figure, nullptr);
        for (float frame : {1.0f, 12.5f}) UpdateMaterialsForFrame(frame);
        figure->path = fuzz::InFolder("Hero/saved.fig").c_str();
        figure->figureFlags |= kFigureChanged | kFigureAttributesChanged | kFigureSkinsChanged;
        WriteFigureFile(figure);
    }
    fuzz::CloseFigure(figure);
}

}  // namespace

KX_FUZZ_TARGET(Body)

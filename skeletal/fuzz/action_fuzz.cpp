// Fuzz target of the action documents of the tests' figure: an action file (KX_FUZZ_ROLE
// "act", with the muscle and spine files it names), an old skeletal or morph file ("ske",
// "mor"), a skeletal frame ("skf") or the index of an action's keys folder ("idx", read as the
// action's read and save read it, and written again). It is loaded the way the Skeletal window loads an
// action or keys a frame, the figure is posed at a few frames and the action length
// counted, and the keys are saved again.
#include <string>

#include "character/figure.h"
#include "editors/motion_files.h"
#include "skeletal/action.h"
#include "skeletal/action_file.h"
#include "skeletal/copy_keys_index.h"
#include "skeletal/skeletal_frame.h"
#include "testing/fuzz/fuzz_figures.h"
#include "testing/fuzz/fuzz_harness.h"

namespace {

const std::string kRole = KX_FUZZ_ROLE;

void Body(const std::uint8_t* data, std::size_t size) {
    // The muscle and spine files the action seeds name for the arm.
    static const bool prepared = [] {
        InstallMotionFileHooks();
        fuzz::CopyFile(fuzz::Fixture("editors/fuzz/seeds/walk.mus"), fuzz::InFolder("Hero/parts/muscle/walk.mus"));
        fuzz::CopyFile(fuzz::Fixture("editors/fuzz/seeds/walk.spi"), fuzz::InFolder("Hero/parts/spine/walk.spi"));
        return true;
    }();
    (void)prepared;
    if (kRole == "idx") {
        const std::string index = fuzz::WriteInput(data, size, "Hero/Action/walk.keys/copies.idx");
        KeysIndex read;
        if (ReadKeysIndex(String(index.c_str()), &read) == KeysIndexRead::kRead) {
            const std::string fresh = FreshKeysName(read, String(fuzz::InFolder("Hero/Action/walk.keys").c_str()));
            KeysIndexEntry entry;
            entry.name = fresh;
            entry.file = "..\\..\\lib\\Sword.fig";
            entry.chain = {"..\\..\\parts\\arm.seg"};
            if (!FindCopyEntry(read, entry)) read.entries.push_back(entry);
            WriteKeysIndex(String(fuzz::InFolder("Hero/Action/saved.keys/copies.idx").c_str()), read);
        }
        return;
    }
    const std::string path = fuzz::WriteInput(data, size, "Hero/Action/in." + kRole);
    Figure* figure = fuzz::OpenFigure(fuzz::FixtureFigurePath());
    if (!figure) return;
    Action action;
    action.path = fuzz::InFolder("Hero/Action/walk.act").c_str();
    if (kRole == "skf") {
        ReadSkeletalFrameFile(String(path.c_str()), figure->rootSegment, 5.0f, &action);
    } else {
        action.path = path.c_str();
        LoadActionsForFigures(figure, &action);
    }
    fuzz::PoseFigure(figure, &action);
    WriteActionFile(String(fuzz::InFolder("Hero/Action/saved").c_str()), figure->rootSegment, &action);
    WriteSkeletalFrameFile(String(fuzz::InFolder("Hero/Action/saved.skf").c_str()), figure->rootSegment, 5.0f);
    fuzz::CloseFigure(figure);
}

}  // namespace

KX_FUZZ_TARGET(Body)

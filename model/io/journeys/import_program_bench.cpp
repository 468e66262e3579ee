// What a user waits for when File > Import... reads a large model, against what the engine
// needs: the real program under Wine (Xvfb, the X11 driver) imports the model into a new
// segment, timed from the file name typed until the program takes input again (the model
// read, its edges joined, numbered, copied for editing and drawn); beside it the engine
// alone under Wine (kx_import_winbench, the same x86_64 build: the file read into a segment
// and its patches found, the fastest of five). A benchmark, not a test: scripts/bench.sh
// readers builds it and runs it on the 100,000-face model kx_reader_scaling writes
// (KX_IMPORT_MODEL names the file), with the memory limit raised for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testing/journey/journey.h"
#include "testing/shell_command.h"

namespace {

std::string Win64Dir() {
    const char* dir = std::getenv("KX_WIN64_DIR");
    return dir ? dir : std::string(KX_WIN64);
}

// File > Import... with a file of the work folder, as the exchange journey imports.
double Import(journey::Session& session, const std::string& name) {
    session.ChooseMenuByMouse({"File", "Import..."});
    const auto start = std::chrono::steady_clock::now();
    session.AnswerFileDialog("Import Model", session.WorkFileWindows(name));
    session.Sync(600000);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(ImportBench, ALargeModelInTheProgramBesideTheEngine) {
    const char* model = std::getenv("KX_IMPORT_MODEL");
    if (!model || !std::filesystem::exists(model)) GTEST_SKIP() << "KX_IMPORT_MODEL names no model";
    const std::string name = std::filesystem::path(model).filename().string();

    // The engine alone: one line "FILE SECONDS PATCHES".
    const std::string out = ShellOutput("'" + Win64Dir() + "/wine-run.sh' '" + Win64Dir() +
                                        "/model/io/kx_import_winbench.exe' 'Z:" + model + "' 2>&1");
    std::istringstream words(out);
    std::string file;
    double engine = 0;
    int patches = 0;
    ASSERT_TRUE(static_cast<bool>(words >> file >> engine >> patches)) << out;

    // A model this large needs more than the program's default memory limit (24 MB): the
    // limit is raised as Global Preferences raises it (MEMORY MaxMemory, in kilobytes).
    journey::Options options;
    options.settings += "[MEMORY]\r\nMaxMemory=2000000\r\n";
    journey::Session session(options);
    std::filesystem::copy_file(model, session.WorkFile(name), std::filesystem::copy_options::overwrite_existing);
    session.StartProgram();
    session.ChooseMenuByMouse({"File", "New Segment"});
    session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] untitled");
    // Each import replaces the model before: the first also finds the window's drawing cold.
    std::vector<double> program;
    for (int run = 0; run < 3; ++run) {
        program.push_back(Import(session, name));
        EXPECT_FALSE(session.FindWindow("#32770").Valid()) << "a message instead of the model";
    }
    session.Screenshot("imported");
    std::sort(program.begin(), program.end());
    std::printf("%s under Wine: File > Import... in the program %.2f s (the least of 3; the most %.2f s), "
                "the engine alone %.2f s (%d patches), program / engine %.2f\n",
                name.c_str(), program.front(), program.back(), engine, patches, program.front() / engine);
}

}  // namespace

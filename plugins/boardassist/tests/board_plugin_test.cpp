// The board plug-in loaded as the program loads it, drawing through the NVAPI.dll stand-in,
// whose log shows every command the board received.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/patch/board_patch_list.h"
#include "foundation/gassist/graphics_assist.h"
#include "foundation/windows/win32.h"
#include "model/patch/patch.h"
#include "model/segment/segment.h"
#include "plugins/boardassist/board_channel.h"

namespace {

struct StandIn {
    const char* (*log)() = nullptr;
    void (*reset)() = nullptr;
    void (*setNoBoard)(int) = nullptr;
    void (*setStalled)(int) = nullptr;
    int (*openChannels)() = nullptr;
};

// The type F comes from the field that receives the pointer, so that field's declaration must
// match the export's real signature; nothing checks it. A name that isn't exported leaves null,
// which SetUp's combined assertion catches.
template <typename F>
void Bind(HMODULE m, const char* name, F* f) {
    *f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

// Copies the text, so the result survives a later reset of the log. Empty text gives no lines, and
// a final newline adds no empty one.
std::vector<std::string> Lines(const char* text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Evaluation buffers the test hands out as the program's patch evaluator.
std::map<const Patch*, std::vector<float>>& Grids() {
    // One map serves every test in the process and is keyed by patch address. Since tests keep
    // their patches in locals, an address can come round again, which is why SetUp clears the map.
    static std::map<const Patch*, std::vector<float>> grids;
    return grids;
}

// The pointer leads into the map's own vector, so it holds only until that patch's grid is set
// again or the map is cleared. A patch without a grid gives null.
const float* GA_CALL Evaluate(const Patch* patch) {
    auto it = Grids().find(patch);
    return it == Grids().end() ? nullptr : it->second.data();
}

// A flat grid: sample (r, c) at (x0 + c, y0 - r, z), normal (0, 0, 1).
void SetFlatGrid(const Patch* patch, float x0, float y0, float z) {
    // Nine points of three floats fill 256 to 282 and nine normals fill 292 to 318, so 319 floats
    // are just enough.
    std::vector<float> b(292 + 27, 0.0f);
    for (int i = 0; i < 9; ++i) {
        b[256 + 3 * i] = x0 + static_cast<float>(i % 3);
        b[256 + 3 * i + 1] = y0 - static_cast<float>(i / 3);
        b[256 + 3 * i + 2] = z;
        b[292 + 3 * i + 2] = 1;
    }
    Grids()[patch] = b;
}

class BoardPlugin : public ::testing::Test {
protected:
    // A failed ASSERT leaves SetUp at once, but TearDown still runs, so the members it tests must
    // keep their null defaults until they are really set.
    void SetUp() override {
        module_ = LoadLibraryA("boardassist.gas");
        ASSERT_NE(nullptr, module_);
        // GetModuleHandleA only finds a module already in the process and adds no reference, so
        // this works only after the plug-in's load has brought NVAPI.dll in.
        HMODULE nvapi = GetModuleHandleA("NVAPI.dll");
        ASSERT_NE(nullptr, nvapi);
        Bind(nvapi, "NvStandinLog", &board_.log);
        Bind(nvapi, "NvStandinReset", &board_.reset);
        Bind(nvapi, "NvStandinSetNoBoard", &board_.setNoBoard);
        Bind(nvapi, "NvStandinSetStalled", &board_.setStalled);
        Bind(nvapi, "NvStandinOpenChannels", &board_.openChannels);
        ASSERT_TRUE(board_.log && board_.reset && board_.setNoBoard && board_.setStalled && board_.openChannels);
        board_.reset();
        table_ = reinterpret_cast<const GaFunctionTable*>(GetProcAddress(module_, kGaTableSymbol));
        ASSERT_NE(nullptr, table_);
        // A popup without a border has a client area of exactly 200 x 100, the size that the
        // viewport, clip and projection numbers in the tests rest on.
        window_ = CreateWindowExA(0, "STATIC", "view", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, window_);
        dc_ = GetDC(window_);
        Grids().clear();
    }
    void TearDown() override {
        if (dc_) ReleaseDC(window_, dc_);
        if (window_) DestroyWindow(window_);
        if (board_.openChannels) {
            EXPECT_EQ(0, board_.openChannels());
        }
        if (module_) FreeLibrary(module_);
    }

    // A context on the test window with the view sized 200 x 100, the log emptied.
    GaContext NewContext(std::int32_t detail) {
        // Returns null when no context could be made, so callers assert on it. The log is emptied
        // last, which leaves only frame commands for the test to compare.
        GaContext c = table_->createContext(dc_, window_, detail);
        if (c) table_->setViewport(dc_, c, 0, 0, 200, 100);
        board_.reset();
        return c;
    }

    // A parallel view of 10 pixels a unit centred on (100, 50).
    GaViewBlock View(GaContext context) {
        // Column is 100 + 10x and row is 50 - 10y, so the point (3, 1) lands on pixel (130, 40).
        // The packets hold sixteenths of a pixel: 2080 and 640. The right and bottom edges are
        // inclusive, hence 199 and 99.
        GaViewBlock v{};
        v.deviceContext = dc_;
        v.right = 199;
        v.bottom = 99;
        v.originX = 100;
        v.originY = 50;
        v.scale = 10;
        v.aspect = 1;
        v.context = context;
        return v;
    }

    std::vector<std::string> PatchLines() {
        std::vector<std::string> out;
        // rfind with position 0 can match only at the start of the line, so it is a prefix test.
        for (const std::string& l : Lines(board_.log()))
            if (l.rfind("patch ", 0) == 0) out.push_back(l);
        return out;
    }

    HMODULE module_ = nullptr;
    const GaFunctionTable* table_ = nullptr;
    StandIn board_;
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
};

TEST_F(BoardPlugin, TableFillsOnlyTheBoardEntries) {
    // Reads the table as a plain array of pointers, so an entry filled by mistake shows up as well
    // as one left empty. This relies on every slot being one pointer wide.
    const void* const* slots = reinterpret_cast<const void* const*>(table_);
    const std::vector<int> filled = {0, 1, 2, 3, 7, 11, 18, 19, 20};
    for (int i = 0; i < kGaSlotCount; ++i) {
        const bool want = std::find(filled.begin(), filled.end(), i) != filled.end();
        EXPECT_EQ(want, slots[i] != nullptr) << "slot " << i;
    }
    EXPECT_EQ(1, table_->init());
    EXPECT_EQ(1, table_->getVersion());
    EXPECT_EQ(GA_TYPE_BOARD, table_->getDriverType());
    EXPECT_EQ(10u, table_->getCapabilities());
    table_->shutdown();
}

TEST_F(BoardPlugin, TheProgramBindsItAsTheBoardDriver) {
    ASSERT_EQ(1, LoadGraphicsAssistDriver(String("boardassist.gas")));
    ASSERT_EQ(1, InitGraphicsAssist());
    EXPECT_EQ(10u, GetGraphicsAssistCapabilities());
    EXPECT_EQ(GA_TYPE_BOARD, GraphicsAssistGetDriverType());
    // Of the abilities asked about here, a capability value of 10 must yield patches and nothing
    // else.
    EXPECT_TRUE(GraphicsAssistCanPatches());
    EXPECT_FALSE(GraphicsAssistCanPolygons() || GraphicsAssistCanSplines() || GraphicsAssistCan3DLines() ||
                 GraphicsAssistCanTransform());
    EXPECT_TRUE(BoardListActive());

    // One frame through the program's own board patch list.
    GaContext context = GraphicsAssistCreateContext(dc_, window_, 0);
    ASSERT_NE(nullptr, context);
    GraphicsAssistSetViewport(dc_, context, 0, 0, 200, 100);
    board_.reset();
    BoardPatchServices services;
    // Answers 4 whatever Choreography it is given, which is more than the two patches added below.
    services.countPatches = [](const Choreography*) { return 4; };
    SetBoardPatchServices(services);
    Patch patches[2] = {};
    const float red[3] = {1, 0, 0};
    patches[0].flags = PATCH_PLAIN_COLOR;
    patches[0].color = red;
    patches[1] = patches[0];
    // The first samples, (-1, 1) and (3, 1), land on columns 90 and 130. That makes 1440 and 2080
    // in the packets and tells the two patches apart.
    SetFlatGrid(&patches[0], -1, 1, -5);
    SetFlatGrid(&patches[1], 3, 1, -9);
    AddBoardPatch(nullptr, &patches[0], -5, nullptr);
    AddBoardPatch(nullptr, &patches[1], -9, nullptr);
    GaViewBlock view = View(context);
    GraphicsAssistEndFrame(20, &view, nullptr, GetBoardPatchList(), GetBoardPatchCount(), Evaluate);
    const std::vector<std::string> sent = PatchLines();
    ASSERT_EQ(2u, sent.size());
    // The farther patch (z = -9, 40 pixels to the right) first; red in the first five bits.
    EXPECT_EQ(0u, sent[0].find("patch 55550055 2080 640 28376 "));
    EXPECT_NE(std::string::npos, sent[0].rfind(" 31"));
    EXPECT_EQ(0u, sent[1].find("patch 55550055 1440 640 28376 "));
    // The context goes while the driver is still bound; shutting down and unloading come last.
    GraphicsAssistDeleteContext(context);
    FreeBoardPatchList();
    ShutdownGraphicsAssist();
    UnloadGraphicsAssistDriver();
}

TEST_F(BoardPlugin, ContextCreatesNamedBoardObjectsAndDeleteReleasesThem) {
    ASSERT_EQ(1, table_->init());
    GaContext context = table_->createContext(dc_, window_, 0);
    ASSERT_NE(nullptr, context);
    const std::vector<std::string> created = Lines(board_.log());
    ASSERT_EQ(12u, created.size()) << board_.log();
    EXPECT_EQ("open 0", created[0]);
    unsigned h = 0;
    // The first handle depends on how many were given out before, so it is read from the log and
    // the others are expressed relative to it: 10 here means 12, 14, 16 and 18 next.
    ASSERT_EQ(1, std::sscanf(created[1].c_str(), "create %u 2", &h));
    char wnd[64];
    std::snprintf(wnd, sizeof wnd, "WND%d:", static_cast<int>(reinterpret_cast<std::intptr_t>(window_)));
    // Handles step by two: the running counter grows with every handle given out.
    const std::vector<std::string> want = {
        "notifier " + std::to_string(h),
        "named " + std::to_string(h + 2) + " 48 4B583344 CON:",
        "named " + std::to_string(h + 4) + " 49 4B583344 " + wnd,
        "create " + std::to_string(h + 6) + " 66",
        "bind " + std::to_string(h + 6) + " " + std::to_string(h + 4),
        "create " + std::to_string(h + 8) + " 83",
        "bind " + std::to_string(h + 8) + " " + std::to_string(h + 6),
        "clip 201 101",
        "buffer 1",
        "notify",
    };
    // The first two lines, open and create, were checked above. The clip is one more than the 200
    // x 100 window each way.
    EXPECT_EQ(want, std::vector<std::string>(created.begin() + 2, created.end()));
    EXPECT_EQ(1, board_.openChannels());

    board_.reset();
    // Objects go in the reverse of their creation, so each is destroyed before the one it was
    // bound with, and the channel closes last.
    table_->deleteContext(context);
    const std::vector<std::string> want2 = {
        "destroy " + std::to_string(h + 8), "destroy " + std::to_string(h + 6), "destroy " + std::to_string(h + 4),
        "destroy " + std::to_string(h + 2), "destroy " + std::to_string(h),     "notify",
        "close"};
    EXPECT_EQ(want2, Lines(board_.log()));
    table_->deleteContext(nullptr);  // ignored
    table_->shutdown();
}

TEST_F(BoardPlugin, NoBoardGivesNoContextAndTheProgramUnbindsIt) {
    board_.setNoBoard(1);
    EXPECT_EQ(nullptr, table_->createContext(dc_, window_, 0));
    // The failed open is the only line, so no object was created that would need destroying.
    EXPECT_EQ(std::vector<std::string>{"open 0 none"}, Lines(board_.log()));

    ASSERT_EQ(1, LoadGraphicsAssistDriver(String("boardassist.gas")));
    ASSERT_EQ(1, InitGraphicsAssist());
    // Through the program, a failed context also drops the driver, while the direct call above
    // just returned null.
    EXPECT_EQ(nullptr, GraphicsAssistCreateContext(dc_, window_, 0));
    EXPECT_FALSE(GraphicsAssistBound());
    UnloadGraphicsAssistDriver();
}

TEST_F(BoardPlugin, FrameSortsByDepthUnlessTheToolKeepsTheListOrder) {
    // Detail 3 shows in each packet as format 33330033, where detail 0 gives 55550055.
    GaContext context = NewContext(3);
    ASSERT_NE(nullptr, context);
    Patch patches[3] = {};
    SetFlatGrid(&patches[0], -1, 1, -2);
    SetFlatGrid(&patches[1], 2, 1, -8);
    SetFlatGrid(&patches[2], -4, 1, -5);
    // The stored keys say 0 nearest, 1 farthest.
    const BoardPatchRecord list[3] = {{&patches[0], -2, nullptr, 0x001F, 0},
                                      {&patches[1], -8, nullptr, 0x03E0, 0},
                                      {&patches[2], -5, nullptr, 0x7C00, 0}};
    GaViewBlock view = View(context);
    // Lists the first point's x of each packet in the order sent. Patches 0, 1 and 2 start at
    // columns 90, 120 and 60, so these values spell out the drawing order.
    auto firstX = [&]() {
        std::vector<int> xs;
        for (const std::string& l : PatchLines()) {
            unsigned format = 0;
            int x = 0;
            std::sscanf(l.c_str(), "patch %x %d", &format, &x);
            EXPECT_EQ(0x33330033u, format);
            xs.push_back(x);
        }
        return xs;
    };
    table_->endFrame(20, &view, nullptr, list, 3, Evaluate);
    std::vector<std::string> log = Lines(board_.log());
    // One begin, three patches, one end and one notify.
    ASSERT_EQ(6u, log.size());
    EXPECT_EQ("begin 200 100", log[0]);
    EXPECT_EQ("end 0", log[4]);  // the buffer drawn into is shown
    EXPECT_EQ("notify", log[5]);
    // Farthest first by stored key: -8, -5, -2, which is patches 1, 2, 0.
    EXPECT_EQ((std::vector<int>{120 * 16, 60 * 16, 90 * 16}), firstX());

    for (std::uint32_t tool : {14u, 26u}) {
        board_.reset();
        table_->endFrame(tool, &view, nullptr, list, 3, Evaluate);
        EXPECT_EQ((std::vector<int>{90 * 16, 120 * 16, 60 * 16}), firstX()) << tool;
    }

    // Tool 25 takes the depth of each patch's centre under the view and segment transforms.
    Segment segment;
    segment.modelTransform.t = Vec3(0, 0, -10);  // the segment moves patch 0 back
    BoardPatchSummary centres[3] = {{{0, 0, -2}, nullptr}, {{0, 0, -8}, nullptr}, {{0, 0, -5}, nullptr}};
    // Tool 25 finds a patch's centre through this pointer, so the summaries must outlive the
    // frames drawn below.
    for (int i = 0; i < 3; ++i) patches[i].extra = &centres[i];
    BoardPatchRecord moved[3] = {list[0], list[1], list[2]};
    moved[0].segment = &segment;
    SetFlatGrid(&patches[0], -1, 1, 8);  // the grid moves back with the segment transform
    board_.reset();
    table_->endFrame(25, &view, nullptr, moved, 3, Evaluate);
    // The segment takes patch 0's centre from -2 to -12, so the order by depth is -12, -8, -5:
    // patches 0, 1, 2.
    EXPECT_EQ((std::vector<int>{90 * 16, 120 * 16, 60 * 16}), firstX());
    board_.reset();
    table_->endFrame(20, &view, nullptr, moved, 3, Evaluate);  // stored keys again
    EXPECT_EQ((std::vector<int>{120 * 16, 60 * 16, 90 * 16}), firstX());

    // The buffer index alternates frame by frame.
    board_.reset();
    // This is the sixth frame on the context. The first ended with buffer 0, so the sixth ends
    // with 1. An empty list still opens and closes a frame.
    table_->endFrame(20, &view, nullptr, list, 0, Evaluate);
    EXPECT_EQ((std::vector<std::string>{"begin 200 100", "end 1", "notify"}), Lines(board_.log()));
    table_->deleteContext(context);
}

TEST_F(BoardPlugin, PatchPacketCarriesTheProjectedGridAndColour) {
    GaContext context = NewContext(0);
    ASSERT_NE(nullptr, context);
    Patch patch{};
    // Samples from (-1, 1) in unit steps at z = -5, the right column tilted away, normals
    // along +z except the centre's, which leans toward +x.
    std::vector<float> b(292 + 27, 0.0f);
    for (int i = 0; i < 9; ++i) {
        b[256 + 3 * i] = static_cast<float>(i % 3 - 1);
        b[256 + 3 * i + 1] = static_cast<float>(1 - i / 3);
        b[256 + 3 * i + 2] = i % 3 == 2 ? -7.0f : -5.0f;
        b[292 + 3 * i + 2] = 1;
    }
    // Without this, corners 2 and 8 would tie at -7 and the farthest corner would not be unique.
    b[256 + 3 * 8 + 2] = -8;
    b[292 + 3 * 4] = 0.6f;
    b[292 + 3 * 4 + 2] = 0.8f;
    Grids()[&patch] = b;
    const BoardPatchRecord list[1] = {{&patch, -5, nullptr, 0x1234, 0}};
    GaViewBlock view = View(context);
    // Half a unit at 10 pixels a unit moves everything up 5 rows, which is the 5 subtracted from
    // each row below.
    view.offsetY = 0.5f;
    table_->endFrame(20, &view, nullptr, list, 1, Evaluate);
    const std::vector<std::string> sent = PatchLines();
    ASSERT_EQ(1u, sent.size());

    // Worked out by hand: corner 8 is farthest and its row neighbour 6 is nearer than its
    // column neighbour 2, so drawing starts at 8 up the right column: 8 5 2 7 4 1 6 3 0.
    const int order[9] = {8, 5, 2, 7, 4, 1, 6, 3, 0};
    // The ambient part is 0.2 and the light's share 0.8. A normal along +z gives 0.866 * 32767 =
    // 28376 after truncation.
    const int lit = static_cast<int>((0.2 + 0.8 * 0.8325) * 32767.0);
    // The normal (0.6, 0, 0.8) meets the light at -0.1475 + 0.666 = 0.5185, so the intensity is
    // 0.6148 * 32767 = 20144.
    const int leaning = static_cast<int>((0.2 + 0.8 * (0.6 * -0.2459 + 0.8 * 0.8325)) * 32767.0);
    std::string want = "patch 55550055";
    for (int k : order) {
        // Corner 8 gives column 110 and row 55, so the packet's first point reads 1760 880 28376.
        const int column = 100 + 10 * (k % 3 - 1);
        const int row = 50 - 10 * (1 - k / 3) - 5;
        want += " " + std::to_string(column * 16) + " " + std::to_string(row * 16) + " " +
                std::to_string(k == 4 ? leaning : lit);
    }
    want += " " + std::to_string(0x1234);
    EXPECT_EQ(want, sent[0]);
    table_->deleteContext(context);
}

TEST_F(BoardPlugin, NothingIsSentForANullListOrPatchesOffScreen) {
    GaContext context = NewContext(0);
    ASSERT_NE(nullptr, context);
    GaViewBlock view = View(context);
    // A null list sends nothing, not even the frame brackets, whatever the count says. It doesn't
    // advance the buffer index either: the two frames that follow end with 0 and 1.
    table_->endFrame(20, &view, nullptr, nullptr, 5, Evaluate);
    EXPECT_STREQ("", board_.log());

    Patch patches[3] = {};
    // Columns -30 to -28 project to pixels -200 to -180. Those of the next patch, -11 to -9,
    // project to -10, 0 and 10, so it must still be sent.
    SetFlatGrid(&patches[0], -30, 1, -5);  // wholly left of the window
    SetFlatGrid(&patches[1], -11, 1, -5);  // its right column on screen
    const BoardPatchRecord list[3] = {{&patches[0], -5, nullptr, 0, 0},
                                      {&patches[1], -5, nullptr, 0, 0},
                                      {&patches[2], -5, nullptr, 0, 0}};  // evaluator has nothing for it
    table_->endFrame(20, &view, nullptr, list, 3, Evaluate);
    EXPECT_EQ(1u, PatchLines().size());
    board_.reset();
    table_->endFrame(20, &view, nullptr, list, 3, nullptr);  // no evaluator: brackets only
    EXPECT_EQ((std::vector<std::string>{"begin 200 100", "end 1", "notify"}), Lines(board_.log()));
    table_->deleteContext(context);
}

TEST_F(BoardPlugin, AStalledBoardDoesNotHangTheProgram) {
    GaContext context = NewContext(0);
    ASSERT_NE(nullptr, context);
    GaViewBlock view = View(context);
    // Sized once and never grown, because both the list and the grid map hold the addresses of its
    // elements.
    std::vector<Patch> patches(300);
    std::vector<BoardPatchRecord> list;
    for (Patch& p : patches) {
        SetFlatGrid(&p, -1, 1, -5);
        list.push_back({&p, -5, nullptr, 0, 0});
    }
    board_.setStalled(1);
    // The call has to come back although the board takes nothing; the empty log shows that no
    // command was consumed meanwhile.
    table_->endFrame(20, &view, nullptr, list.data(), static_cast<std::int32_t>(list.size()), Evaluate);
    EXPECT_STREQ("", board_.log());
    board_.setStalled(0);
    // What the stalled board held is taken first: the frame's start and the patches that fitted.
    table_->endFrame(20, &view, nullptr, list.data(), 0, Evaluate);
    const std::vector<std::string> held = Lines(board_.log());
    ASSERT_GE(held.size(), 4u);
    EXPECT_EQ("begin 200 100", held[0]);
    // After 12 bytes the queue holds whole patches of 64 bytes each, and the division drops one
    // that would fit only in part. A queue of 1036 bytes would hold 16.
    EXPECT_EQ(static_cast<std::size_t>((board::kQueueBytes - 12) / 64), PatchLines().size());
    board_.reset();
    // A board that keeps up takes the whole list, in as many queue fills as it needs.
    table_->endFrame(20, &view, nullptr, list.data(), static_cast<std::int32_t>(list.size()), Evaluate);
    EXPECT_EQ(300u, PatchLines().size());
    table_->deleteContext(context);
}

}  // namespace

// The Channel window's edits without the window. Scripts of clicks, drags, keys, commands
// and typed fields (tests/data/channel/*.script) run on a hand-written fixture set; the set's
// channel record text afterwards must equal the golden file beside the script, every edit
// that changed the text must be undoable, and undoing and redoing every record must give
// back the texts before and after each edit exactly. Set KX_UPDATE_GOLDEN=1 to rewrite the
// golden files (then read every one of them before keeping it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "choreography/choreography.h"
#include "choreography/scene_channels.h"
#include "editors/channel/channel_editor.h"
#include "editors/channel/channel_prefs.h"
#include "editors/channel/tests/channel_text.h"
#include "foundation/windows/input_state.h"
#include "model/channel/channel_eval.h"
#include "model/channel/channel_record.h"
#include "resources/channel_ids.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

// Folder of the fixture, the scripts and the golden files. It ends in a slash, so a bare file name
// can be appended.
const std::string kData = std::string(KX_TEST_DATA) + "/channel/";
// One default per fixture channel, in channel order. The set is handed this array itself in
// ReadFixture, so it sits at namespace scope and outlives the sets of the tests.
const float kDefaults[3] = {5, 7, 0};

std::string ReadText(const std::string& path) { return ReadFileBytes(path); }

// Gives a fresh copy of the fixture set; the caller owns it. Its memory comes from
// ChannelPoolAlloc, so it must go back through ChannelPoolFree, as TearDown does. The checks are
// EXPECTs because gtest's ASSERT macros cannot be used in a function that returns a value.
ChannelSet* ReadFixture() {
    std::FILE* f = std::fopen((kData + "fixture.txt").c_str(), "rb");
    EXPECT_NE(f, nullptr);
    ChannelSet* set = nullptr;
    EXPECT_EQ(ReadChannelSet(f, &set, nullptr, nullptr, ChannelPoolAlloc), 1);
    std::fclose(f);
    // Type and defaults are set by hand once the record has been read; the tests do not take them
    // from the file.
    set->type = kChannelSetType;
    set->defaults = kDefaults;
    return set;
}

// Counts what the editor asks of its window.
struct CountingHost : ChannelEditorHost {
    // Band calls are counted whether they draw or erase, so a gesture that cleans up after itself
    // leaves an even total.
    int notified = 0, redraws = 0, views = 0, bands = 0;
    std::vector<int> tools;
    void NotifySource() override { ++notified; }
    void Redraw() override { ++redraws; }
    void ViewChanged() override { ++views; }
    void Band(int, int, int, int, bool) override { ++bands; }
    void ToolChanged(int mode) override { tools.push_back(mode); }
};

// Holds an editor open on the fixture set and turns frames and values into client pixels, so a
// test can state its gestures in the graph's own units. Frames passed to the gesture helpers count
// from 1, while the x stored in a key counts from 0: the key at frame 5 has x 4.
class ChannelEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_ = ReadFixture();
        editor_.Open(set_, {}, {String("A"), String("B"), String("C")});
        // A graph 400 pixels wide and 300 high. Its origin is column 51 (left + 1) and row 327,
        // which the pixel numbers written out in the zoom and pan tests rely on.
        editor_.SetGraphArea({50, 27, 450, 327});
        // Ten pixels a frame, one pixel a value: frames and values on whole pixels.
        ChannelView& v = editor_.View();
        // The view is written after Open and SetGraphArea, so the tests do not depend on the view
        // those calls leave behind.
        v.panFrames = 0;
        v.panValues = 0;
        v.scale = 10;
        // Pixels per value are scale * aspect, here 10 * 0.1 = 1. A test that changes scale alone
        // would change the height of a value too.
        v.aspect = 0.1f;
    }
    void TearDown() override {
        // The editor lets go of the set before it is freed. The editor is a member and is
        // destroyed after TearDown, so it must not still point at the set by then.
        editor_.Open(nullptr, {});
        FreeChannelSet(&set_, ChannelPoolFree);
    }

    // Takes a frame counted from 1 and passes on x = frame - 1. With the view of SetUp, frame 5 is
    // column 51 + 4 * 10 = 91, and value 30 is row 327 - 30 = 297.
    int Col(float frame) const { return editor_.View().Column(frame - 1); }
    int Row(float value) const { return editor_.View().Row(value); }
    void Down(float f, float v, std::uint32_t input = kInputLeft) { editor_.MouseDown(Col(f), Row(v), input); }
    // Moves with the left button held; a gesture with another button has to go through Drag or
    // call the editor directly.
    void Move(float f, float v) { editor_.MouseMove(Col(f), Row(v), kInputLeft); }
    void Up(float f, float v, std::uint32_t input = kInputLeft) { editor_.MouseUp(Col(f), Row(v), input); }
    void Click(float f, float v, std::uint32_t input = kInputLeft) {
        Down(f, v, input);
        Up(f, v, input);
    }
    // Press, four evenly spaced moves and a release, as a real drag sends them. From frame 5 to
    // frame 9 the moves fall on 6, 7, 8 and 9, so the last move is already at the point of release
    // and the gesture's result does not hang on the release moving anything.
    void Drag(float f0, float v0, float f1, float v1, std::uint32_t input = kInputLeft) {
        editor_.MouseDown(Col(f0), Row(v0), input);
        for (int i = 1; i <= 4; ++i)
            editor_.MouseMove(Col(f0 + (f1 - f0) * i / 4), Row(v0 + (v1 - v0) * i / 4), input);
        editor_.MouseUp(Col(f1), Row(v1), input);
    }
    // Keys of channel i as (x, y).
    std::vector<std::pair<float, float>> KeysOf(int i) const {
        // Pairs hold the stored x, one less than the frame, in the order of the channel's linked
        // list. An empty channel gives an empty vector.
        std::vector<std::pair<float, float>> keys;
        for (ControlPoint* k = set_->channels[i].first; k; k = k->next) keys.push_back({k->vectors[0], k->vectors[1]});
        return keys;
    }
    // Finds a key by its stored x, compared exactly, so it suits whole frames and not positions
    // that came out of a scale. Null when no key is there.
    ControlPoint* KeyAt(int channel, float x) const {
        for (ControlPoint* k = set_->channels[channel].first; k; k = k->next)
            if (k->vectors[0] == x) return k;
        return nullptr;
    }

    // Runs one line of a script; false for a line it does not know. "box N" checks that
    // the message boxes shown since the last such line were the one box N.
    bool RunLine(const std::string& line);

    // Members are built in this order and destroyed in reverse: the state scope is in place before
    // the editor exists and outlasts it, and the host is alive for as long as the editor holds its
    // address.
    ChannelStateScope state_;
    CountingHost host_;
    ChannelEditor editor_{&host_};
    ChannelSet* set_ = nullptr;
    // Borrowed from the body of the script test, where the seam is a local. It is null in the
    // other tests, so a "box" line can run only after it has been set.
    RecordingSeam* seam_ = nullptr;
};

// Reads the rest of the line as buttons and modifiers. The left button is implied unless "right"
// is named: "shift" gives left with Shift, "right ctrl" gives right with Ctrl, and nothing gives
// left. Other words are ignored.
std::uint32_t InputOf(std::istringstream& in) {
    std::uint32_t input = 0;
    std::string word;
    while (in >> word) {
        if (word == "right") input |= kInputRight;
        if (word == "shift") input |= kInputShift;
        if (word == "ctrl") input |= kInputCtrl;
    }
    return input & kInputRight ? input : input | kInputLeft;
}

// Windows virtual key codes of letters and digits equal their upper-case ASCII codes, so "a"
// becomes 0x41 directly; other keys go by name. 0 means unknown and makes the script line fail.
int VirtualKey(const std::string& name) {
    if (name.size() == 1) return std::toupper(static_cast<unsigned char>(name[0]));
    const struct {
        const char* name;
        int vk;
    } keys[] = {{"left", 0x25}, {"up", 0x26},     {"right", 0x27},     {"down", 0x28},   {"back", 0x08},
                {"tab", 0x09},  {"enter", 0x0D},  {"delete", 0x2E},    {"escape", 0x1B}, {"semicolon", 0xBA},
                {"comma", 0xBC}, {"period", 0xBE}, {"plus", 0xBB}};
    for (const auto& k : keys)
        if (name == k.name) return k.vk;
    return 0;
}

bool ChannelEditorTest::RunLine(const std::string& text) {
    std::istringstream in(text);
    std::string verb;
    in >> verb;
    // These start at 0 and stay 0 where a line gives fewer numbers, so a "field alpha 30" line is
    // valid without a second value.
    float a = 0, b = 0, c = 0, d = 0;
    if (verb == "channel") {
        int i;
        in >> i;
        editor_.SelectChannel(i);
    } else if (verb == "tool") {
        std::string name;
        in >> name;
        // "add" and "addlock" are the same command; the alternative flag alone tells them apart.
        const struct {
            const char* name;
            int id;
            bool alternative;
        } tools[] = {{"edit", IDC_CHANNEL_EDIT, false},     {"add", IDC_CHANNEL_ADD, false},
                     {"addlock", IDC_CHANNEL_ADD, true},     {"alpha", IDC_CHANNEL_ALPHA, false},
                     {"magnitude", IDC_CHANNEL_MAGNITUDE, false}, {"group", IDC_CHANNEL_GROUP, false},
                     {"scale", IDC_CHANNEL_SCALE, false},   {"zoom", IDC_CHANNEL_ZOOM, false},
                     {"move", IDC_CHANNEL_MOVE, false}};
        // The editor's own answer is passed on, so a tool command it reports as not handled fails
        // the script at that line.
        for (const auto& t : tools)
            if (name == t.name) return editor_.Command(t.id, t.alternative);
        return false;
    } else if (verb == "click") {
        in >> a >> b;
        // The position has been taken from the stream by now, so InputOf sees just the words after
        // it.
        Click(a, b, InputOf(in));
    } else if (verb == "drag") {
        in >> a >> b >> c >> d;
        Drag(a, b, c, d, InputOf(in));
    } else if (verb == "key") {
        std::string name, word;
        in >> name;
        // Modifiers may follow the key name in either order.
        bool ctrl = false, shift = false;
        while (in >> word) {
            ctrl |= word == "ctrl";
            shift |= word == "shift";
        }
        const int vk = VirtualKey(name);
        if (!vk) return false;
        editor_.Key(vk, ctrl, shift);
    } else if (verb == "command") {
        // The command is given by its number, so a renumbered resource id has to be followed in
        // the scripts as well. A second word "alt" asks for the alternative form.
        int id;
        std::string alt;
        in >> id >> alt;
        return editor_.Command(id, alt == "alt");
    } else if (verb == "field") {
        std::string which;
        in >> which >> a >> b;
        if (which == "key") editor_.TypedKeyPosition(a, b);
        else if (which == "alpha") editor_.TypedAlpha(a);
        else if (which == "magnitude") editor_.TypedMagnitude(a);
        else if (which == "scaleframe") editor_.TypedScale(true, a);
        else if (which == "scalevalue") editor_.TypedScale(false, a);
        else return false;
    } else if (verb == "box") {
        int id = 0;
        in >> id;
        // Compares the whole list, so no box, a second box or a different one fails here. Clearing
        // it afterwards makes the next "box" line look at later messages alone, and lets the check
        // at the end of the script find a message that no line claimed.
        EXPECT_EQ(seam_->BoxIds(), std::vector<int>{id}) << text;
        seam_->boxes.clear();
    } else if (verb == "undo") {
        editor_.UndoLast();
    } else if (verb == "redo") {
        editor_.RedoLast();
    } else {
        return false;
    }
    return true;
}

// One step of a script that left an undo record: the texts around it.
struct Recorded {
    // The line is kept for failure messages; the two texts are what undo and redo of this step
    // must give back.
    std::string line, before, after;
};

// Adds the script's name as a parameter to the editor fixture, so each script starts from a
// freshly read set and an empty list of records.
class ChannelScriptTest : public ChannelEditorTest, public ::testing::WithParamInterface<const char*> {};

// Plays a script line by line and notes the record text around those that leave a new undo record.
// It then compares the end result with the golden file and walks the history back to its start and
// forward again, comparing the text at each stop.
TEST_P(ChannelScriptTest, GivesTheGoldenTextAndUndoesExactly) {
    RecordingSeam seam;
    seam_ = &seam;
    const std::string name = GetParam();
    std::istringstream script(ReadText(kData + name + ".script"));
    std::vector<Recorded> records;
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        // Counted before comments and blank lines are skipped, so the number in a failure is the
        // line's number in the script file.
        ++number;
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        // The carriage return is in the set because the script is read as raw bytes: a blank line
        // of a file with CRLF endings still holds one.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        const std::string before = RecordText(set_);
        // The top record's address is remembered, and a different non-null top after the line
        // means that the line left a record of its own.
        const UndoCommand* top = editor_.History().UndoTop();
        ASSERT_TRUE(RunLine(line)) << name << ":" << number << ": " << line;
        const std::string after = RecordText(set_);
        // Also true before the first record has been made; clearing the still empty list then
        // changes nothing.
        const bool cleared = !editor_.History().UndoTop() && !editor_.History().RedoTop();
        if (editor_.History().UndoTop() != top && editor_.History().UndoTop()) {
            records.push_back({line, before, after});
        } else if (cleared) {
            records.clear();  // Delete and Paste start the history afresh
        } else if (before != after) {
            // rfind with position 0 tests whether the line starts with "channel". Choosing a
            // channel may alter the record text without an undo record; here an edit of keys may
            // not.
            EXPECT_EQ(line.rfind("channel", 0), 0u) << name << ":" << number << " changed keys without undo: " << line;
        }
    }
    EXPECT_TRUE(seam.boxes.empty()) << name << ": a message no line expected";
    const std::string final = RecordText(set_);
    const std::string golden = kData + name + ".golden";
    // Writing comes before comparing, so an update run compares the text with the file it has just
    // written. Its pass says nothing about whether the new golden text is right.
    if (std::getenv("KX_UPDATE_GOLDEN")) WriteFileBytes(golden, final);
    EXPECT_EQ(final, ReadText(golden)) << name;

    // Back through every record, then forward again.
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
        // Newest first, as the history gives them up. ASSERT stops at the first missing record,
        // since the texts after it could no longer line up.
        ASSERT_TRUE(editor_.UndoLast()) << r->line;
        EXPECT_EQ(RecordText(set_), r->before) << name << ": undo of " << r->line;
    }
    // Undo must now be refused: a record still left would be one the loop above had not noticed.
    EXPECT_FALSE(editor_.UndoLast()) << "no record beyond the script's";
    for (const Recorded& r : records) {
        ASSERT_TRUE(editor_.RedoLast()) << r.line;
        EXPECT_EQ(RecordText(set_), r.after) << name << ": redo of " << r.line;
    }
    EXPECT_EQ(RecordText(set_), final);
}

// Each name stands for a pair of files, name.script and name.golden. A new script runs once its
// name is added here.
INSTANTIATE_TEST_SUITE_P(Scripts, ChannelScriptTest,
                         ::testing::Values("add", "drag", "nudge", "remove", "peak_smooth", "alpha_magnitude",
                                           "scale", "fields", "delete_gap", "delete_discontinuous",
                                           "copy_paste_current", "paste_after_last", "paste_over_selection",
                                           "paste_discontinuous", "paste_by_name", "cut"));

// --- Edge cases --------------------------------------------------------------------------------

TEST_F(ChannelEditorTest, ValueAxisAloneNeverChangesFramesAndTheFirstKeyStaysAtFrameOne) {
    // Channel 0 of the fixture has keys at frames 1, 5 and 10 with the values 10, 30 and 20; the
    // tests below count on these.
    editor_.SelectChannel(0);
    // The command is a toggle. The frame axis goes off here, on again before the second drag and
    // off once more before the arrow key.
    editor_.Command(IDC_CHANNEL_FRAME_AXIS, false);
    Drag(5, 30, 9, 60);
    EXPECT_EQ(KeysOf(0)[1], std::make_pair(4.0f, 60.0f));
    editor_.Command(IDC_CHANNEL_FRAME_AXIS, false);
    // Every key of the channel dragged later: the first key stays at frame 1.
    editor_.Command(CMD_CHANNEL_SELECT_ALL, false);
    Drag(10, 20, 14, 20);
    EXPECT_EQ(KeysOf(0)[0].first, 0.0f);
    EXPECT_EQ(KeysOf(0)[2].first, 13.0f);
    // The Right arrow moves a frame even with the frame axis off.
    editor_.Command(IDC_CHANNEL_FRAME_AXIS, false);
    editor_.Key(0x27, false, false);
    EXPECT_EQ(KeysOf(0)[2].first, 14.0f);
}

TEST_F(ChannelEditorTest, DragWithinAFrameAndOntoANeighbour) {
    editor_.SelectChannel(0);
    // The press is at column 91 and a frame is 10 pixels wide, so the two moves that follow reach
    // 0.4 of a frame to either side.
    Down(5, 30);
    // Within one whole frame of the pointer no frame changes, and nothing is recorded.
    editor_.MouseMove(Col(5) + 4, Row(30), kInputLeft);
    editor_.MouseMove(Col(5) - 4, Row(30), kInputLeft);
    EXPECT_EQ(KeysOf(0)[1].first, 4.0f);
    EXPECT_EQ(editor_.History().UndoTop(), nullptr);
    // Six frames later would be x 10, but the next key has x 9. Keys keep their order and at least
    // a frame between them in a drag, so this one ends at x 8.
    Move(11, 30);
    Up(11, 30);
    EXPECT_EQ(KeysOf(0)[1].first, 8.0f) << "stops one frame before the key at frame 10";
    // The whole gesture tells the source once, however many moves it had.
    EXPECT_EQ(host_.notified, 1);
}

TEST_F(ChannelEditorTest, RemovingTheFirstKeyPutsItsSuccessorsValueAtFrameOne) {
    editor_.SelectChannel(2);
    Click(1, 0);
    editor_.Command(CMD_CHANNEL_REMOVE, false);
    // The channel had two keys and still has two: a channel with keys keeps one at frame 1, so
    // removing that key shows as its value going from 0 to the next key's -10.
    ASSERT_EQ(KeysOf(2).size(), 2u);
    EXPECT_EQ(KeysOf(2)[0], std::make_pair(0.0f, -10.0f));
    EXPECT_EQ(editor_.CurrentKey(), nullptr);
    EXPECT_FALSE(editor_.HasSelection());
}

TEST_F(ChannelEditorTest, AlphaAndMagnitudeLimits) {
    editor_.SelectChannel(0);
    Click(5, 30);
    editor_.Command(IDC_CHANNEL_ALPHA, false);
    EXPECT_EQ(GetToolMode(), kChannelToolAlpha);
    // The angle follows the pointer by one unit per pixel: three frames at 10 pixels each give 30.
    Drag(5, 30, 8, 30);  // 30 pixels
    ControlPoint* key = KeyAt(0, 4);
    // The Alpha tool's angle is kept in the gamma fields; the alpha fields must stay at 0.
    EXPECT_EQ(key->gammaIn, 30.0f);
    EXPECT_EQ(key->gammaOut, 30.0f) << "a smooth key takes it on both sides";
    EXPECT_EQ(key->alphaIn, 0.0f);
    EXPECT_EQ(key->alphaOut, 0.0f);
    EXPECT_EQ(GetToolMode(), kChannelToolEdit) << "back to Edit after the gesture";
    editor_.SetAlpha(500);
    // Limited to 180, on both sides while the key is smooth. The value left on the out side here
    // is the one the peaked key is expected to keep below.
    EXPECT_EQ(key->gammaIn, 180.0f);
    editor_.SetMagnitude(-5);
    EXPECT_EQ(key->magnitudeIn, 0.0f);
    // A peaked key's other side keeps its own setting.
    editor_.Command(IDC_CHANNEL_PEAK, false);
    editor_.SetAlpha(-20);
    EXPECT_EQ(key->gammaIn, -20.0f);
    EXPECT_EQ(key->gammaOut, 180.0f);
}

TEST_F(ChannelEditorTest, AddReturnsToEditAndAddLockStays) {
    editor_.SelectChannel(1);
    editor_.Command(IDC_CHANNEL_ADD, false);
    Click(3, 40);
    EXPECT_EQ(GetToolMode(), kChannelToolEdit);
    // With the alternative flag the Add tool stays on, so the two clicks that follow add two keys
    // without choosing the tool again.
    editor_.Command(IDC_CHANNEL_ADD, true);
    Click(5, 50);
    Click(8, 60);
    EXPECT_EQ(GetToolMode(), kChannelToolAddLock);
    EXPECT_EQ(KeysOf(1).size(), 3u);
    // The right button leaves Add-Lock.
    Click(9, 60, kInputRight);
    EXPECT_EQ(GetToolMode(), kChannelToolEdit);
    EXPECT_EQ(KeysOf(1).size(), 3u);
    // Without a current channel Add does not start.
    editor_.SetChannelShown(1, false);
    editor_.Command(IDC_CHANNEL_ADD, false);
    EXPECT_EQ(GetToolMode(), kChannelToolEdit);
}

TEST_F(ChannelEditorTest, ScaleClampsTheFrameFactorAndTurnsValuesOver) {
    editor_.SelectChannel(0);
    editor_.Command(CMD_CHANNEL_SELECT_ALL, false);
    {
        // The seam is confined to this block, which checks the message for a scale with both axes
        // off. Both axes are switched on again before it ends, as the scales below need them.
        RecordingSeam seam;
        editor_.Command(IDC_CHANNEL_FRAME_AXIS, false);
        editor_.Command(IDC_CHANNEL_VALUE_AXIS, false);
        editor_.Command(IDC_CHANNEL_SCALE, false);
        EXPECT_EQ(seam.BoxIds(), std::vector<int>{IDS_NO_AXIS_ENABLED});
        EXPECT_EQ(GetToolMode(), kChannelToolEdit);
        editor_.Command(IDC_CHANNEL_FRAME_AXIS, false);
        editor_.Command(IDC_CHANNEL_VALUE_AXIS, false);
    }
    // Keys 5 and 10 alone: the pivot is frame 5; a drag to its left gathers them after it.
    editor_.DeselectChannelKeys(set_->channels[0].first);
    editor_.SelectKey(KeyAt(0, 4));
    editor_.SelectKey(KeyAt(0, 9));
    editor_.Command(IDC_CHANNEL_SCALE, false);
    ASSERT_EQ(GetToolMode(), kChannelToolScale);
    // The pointer ends left of the pivot, where a plain ratio would turn the keys round. The frame
    // factor stops at 0.01 instead: the key five frames after the pivot lands at 4 + 5 * 0.01 =
    // 4.05, still behind it.
    Drag(10, 20, 2, 20);
    const auto keys = KeysOf(0);
    EXPECT_FLOAT_EQ(keys[1].first, 4.0f);
    EXPECT_NEAR(keys[2].first, 4.05f, 1e-4);  // 0.01 of its five frames from the pivot
    EXPECT_GE(keys[2].first - keys[1].first, 0.01f);
    // Below value 0 the values turn over.
    editor_.Command(IDC_CHANNEL_SCALE, false);
    // The drag goes from value 20 to -20, a factor of -1, so 30 becomes -30 and 20 becomes -20.
    // The column stays the same, so the frames are left alone.
    Drag(10, 20, 10, -20);
    EXPECT_FLOAT_EQ(KeysOf(0)[1].second, -30.0f);
    EXPECT_FLOAT_EQ(KeysOf(0)[2].second, -20.0f);
}

TEST_F(ChannelEditorTest, GroupBandReplacesAddsAndRemoves) {
    // Both channels are made available to the band, so that its value range decides whose keys it
    // catches.
    editor_.SelectChannel(0);
    editor_.SelectChannel(2);
    // Lists the selection in its own order, so the comparisons below also fix that order: keys
    // added later come last.
    auto selected = [this] {
        std::vector<std::pair<float, float>> keys;
        for (SelectionNode* s = editor_.Selection(); s; s = s->next)
            keys.push_back({s->point->vectors[0], s->point->vectors[1]});
        return keys;
    };
    editor_.Command(IDC_CHANNEL_GROUP, false);
    // The band starts at frame 0, column 41, so the keys at frame 1 lie inside it and not on its
    // edge. Values 5 to 40 take in A's 10 and 30 and leave out C's 0 and -10; A's third key, at
    // frame 10, is beyond its right side.
    Drag(0, 40, 6, 5);  // A's keys at frames 1 and 5
    EXPECT_EQ(selected(), (std::vector<std::pair<float, float>>{{0, 10}, {4, 30}}));
    EXPECT_EQ(GetToolMode(), kChannelToolEdit);
    editor_.Command(IDC_CHANNEL_GROUP, false);
    Drag(0, 5, 7, -20);  // a left drag replaces: C's keys
    EXPECT_EQ(selected(), (std::vector<std::pair<float, float>>{{0, 0}, {5, -10}}));
    editor_.Command(IDC_CHANNEL_GROUP, false);
    // Catches A's key at frame 10 with value 20, which joins the two keys of C.
    Drag(9, 25, 11, 15, kInputRight);  // a right drag adds
    EXPECT_EQ(selected().size(), 3u);
    editor_.Command(IDC_CHANNEL_GROUP, false);
    // Catches C's key at frame 1 alone. Its other key and A's stay selected.
    Drag(0, 5, 2, -5, kInputLeft | kInputCtrl);  // Ctrl at the release removes
    EXPECT_EQ(selected(), (std::vector<std::pair<float, float>>{{5, -10}, {9, 20}}));
    EXPECT_EQ(host_.bands % 2, 0) << "every band drawn is erased again";
}

TEST_F(ChannelEditorTest, AreaZoomStoresTheViewInTheSet) {
    editor_.Command(IDC_CHANNEL_ZOOM, false);
    // The right button makes this an area zoom. The band is 100 pixels wide in a graph of 400, so
    // the scale goes from 10 to 40, and its left side, 50 pixels or 5 frames from the origin,
    // becomes the new origin: panFrames is -5.
    editor_.MouseDown(101, 227, kInputRight);
    editor_.MouseMove(201, 127, kInputRight);
    editor_.MouseUp(201, 127, kInputRight);
    const ChannelView& v = editor_.View();
    EXPECT_FLOAT_EQ(v.scale, 10.0f * 400 / 100);
    EXPECT_EQ(set_->viewRange[0], v.panFrames);
    EXPECT_EQ(set_->viewRange[1], v.panValues);
    EXPECT_EQ(set_->viewRange[2], v.scale);
    EXPECT_EQ(set_->viewRange[3], v.aspect);
    // A left zoom drag stores nothing until the window closes.
    editor_.Command(IDC_CHANNEL_ZOOM, false);
    // The pointer goes from 100 to 200 pixels right of the origin column 51, which doubles the
    // scale from 40 to 80. The set still holds 40.
    editor_.MouseDown(151, 227, kInputLeft);
    editor_.MouseMove(251, 227, kInputLeft);
    editor_.MouseUp(251, 227, kInputLeft);
    EXPECT_NE(set_->viewRange[2], editor_.View().scale);
    // A pan never shows frames before the first, and is stored at the release.
    editor_.Command(IDC_CHANNEL_MOVE, false);
    // Exact comparison works because these values are exact in a float; the pan below is worked
    // out from them.
    ASSERT_EQ(editor_.View().scale, 80.0f);
    ASSERT_EQ(editor_.View().panFrames, -5.0f);
    editor_.MouseDown(100, 200, kInputLeft);
    // 450 pixels at 80 a frame are 5.625 frames, which would take the pan from -5 to 0.625; it is
    // held at 0.
    editor_.MouseMove(550, 150, kInputLeft);  // 5.6 frames: stops at frame 1
    EXPECT_EQ(editor_.View().panFrames, 0.0f);
    // 50 pixels back are 0.625 of a frame, counted from the pointer's last place. Counted from the
    // press, the 400 pixels would be 5 frames and the pan would still be 0.
    editor_.MouseMove(500, 150, kInputLeft);  // and moves on from where it stopped
    EXPECT_EQ(editor_.View().panFrames, -0.625f);
    editor_.MouseUp(500, 150, kInputLeft);
    EXPECT_EQ(set_->viewRange[0], -0.625f);
    EXPECT_EQ(set_->viewRange[2], editor_.View().scale);
}

// --- Undo ----------------------------------------------------------------------------------------

TEST_F(ChannelEditorTest, MoveUndoRedoKeepsSelectionFlags) {
    editor_.SelectChannel(0);
    Click(5, 30);
    editor_.Command(CMD_CHANNEL_COMPLEMENT_POINT, false);  // still selected, no highlight
    editor_.SelectKey(KeyAt(0, 9));
    const std::string start = RecordText(set_);
    editor_.Key(0x27, false, false);
    const std::string moved = RecordText(set_);
    // Twice round, so a redo must also leave a record that can be undone again.
    for (int i = 0; i < 2; ++i) {
        editor_.UndoLast();
        EXPECT_EQ(RecordText(set_), start);
        editor_.RedoLast();
        EXPECT_EQ(RecordText(set_), moved);
    }
    // The selection is checked apart from the text, since the record text comes out the same
    // whether keys are selected or not.
    EXPECT_EQ(editor_.SelectionCount(), 2);
    for (SelectionNode* s = editor_.Selection(); s; s = s->next) EXPECT_TRUE(s->point->flags & CP_SELECTED);
    std::string name;
    editor_.History().UndoTop()->GetName(&name);
    EXPECT_EQ(name, "Move");
}

TEST_F(ChannelEditorTest, DepthLimitsUnlimitedAndOff) {
    editor_.SelectChannel(0);
    editor_.Command(CMD_CHANNEL_SELECT_ALL, false);
    SetUndoDepthLimit(5);
    for (int i = 0; i < 6; ++i) editor_.Key(0x26, false, false);
    EXPECT_EQ(editor_.History().Count(), 5) << "the sixth edit drops the oldest";
    // A negative limit means no limit: the 5 records kept so far and 6 new ones make 11.
    SetUndoDepthLimit(-5);
    for (int i = 0; i < 6; ++i) editor_.Key(0x26, false, false);
    EXPECT_EQ(editor_.History().Count(), 11);
    editor_.NewChannelUndo(kChannelUndoClear);
    // 0 turns undo off.
    SetUndoDepthLimit(0);
    const std::string before = RecordText(set_);
    editor_.Key(0x26, false, false);
    EXPECT_NE(RecordText(set_), before) << "the edit goes ahead";
    EXPECT_EQ(editor_.History().UndoTop(), nullptr) << "without a record";
}

TEST_F(ChannelEditorTest, RedoOfAnAddKeepsItsSerialSoALaterMoveStillApplies) {
    editor_.SelectChannel(1);
    editor_.Command(IDC_CHANNEL_ADD, false);
    Click(1, 50);
    editor_.Command(IDC_CHANNEL_ADD, false);
    Click(6, 80);
    // The key's serial number, by which it can be known again after an undo has freed it and a
    // redo has made a new one in its place.
    const std::uint32_t serial = editor_.CurrentKey()->number;
    editor_.Key(0x27, false, false);  // the new key one frame later
    const std::string after = RecordText(set_);
    editor_.UndoLast();  // the move
    editor_.UndoLast();  // the add
    // The key from the first click stays: two undos take back the move and the second add.
    EXPECT_EQ(KeysOf(1).size(), 1u);
    EXPECT_EQ(editor_.CurrentKey(), nullptr);
    editor_.RedoLast();
    // Checked between the two redos, because the move that follows must find the key by this
    // number.
    EXPECT_EQ(KeyAt(1, 5)->number, serial);
    editor_.RedoLast();
    EXPECT_EQ(RecordText(set_), after);
    EXPECT_EQ(KeyAt(1, 6)->number, serial);
}

TEST_F(ChannelEditorTest, RemoveUndoAndRedoNeverLeaveFreedKeysSelected) {
    editor_.SelectChannel(2);
    editor_.Command(CMD_CHANNEL_SELECT_ALL, false);
    const std::string start = RecordText(set_);
    editor_.Command(CMD_CHANNEL_REMOVE, false);
    EXPECT_TRUE(KeysOf(2).empty());
    editor_.UndoLast();
    EXPECT_EQ(RecordText(set_), start) << "at their frames with their settings";
    EXPECT_EQ(editor_.SelectionCount(), 2) << "and selected";
    editor_.RedoLast();
    EXPECT_TRUE(KeysOf(2).empty());
    EXPECT_EQ(editor_.SelectionCount(), 0) << "the freed keys left the selection";
    // Working the selection now touches no freed key (the sanitizer would tell).
    editor_.Command(CMD_CHANNEL_COMPLEMENT_ALL, false);
    editor_.Command(CMD_CHANNEL_DESELECT_ALL, false);
    // Undo makes the keys anew, after the selection has been worked on without them. The text must
    // match once more although start was taken with the keys selected and nothing is selected now.
    editor_.UndoLast();
    editor_.Command(CMD_CHANNEL_DESELECT_ALL, false);
    EXPECT_EQ(RecordText(set_), start);
}

TEST_F(ChannelEditorTest, UndoingAnAddFreesAKeySelectedAnotherWay) {
    editor_.SelectChannel(1);
    editor_.Command(IDC_CHANNEL_ADD, false);
    Click(1, 50);
    editor_.Command(CMD_CHANNEL_COMPLEMENT_POINT, false);  // highlight ends, the key stays selected
    ASSERT_EQ(editor_.SelectionCount(), 1);
    editor_.UndoLast();
    EXPECT_EQ(editor_.SelectionCount(), 0);
    // Clearing the selection visits its keys, so a freed key left in it would be touched here.
    editor_.Command(CMD_CHANNEL_DESELECT_ALL, false);
    EXPECT_TRUE(KeysOf(1).empty());
}

TEST_F(ChannelEditorTest, ChoosingAnotherObjectClearsTheHistoryAndSelection) {
    Choreography c;
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    // The editor moves from the fixture set to the camera's set. The fixture set still belongs to
    // the test and is freed in TearDown.
    editor_.Open(c.camera, ChoreographyChannelObjects(&c));
    EXPECT_EQ(editor_.Row(), 0);
    editor_.SelectChannel(1);
    editor_.Command(IDC_CHANNEL_ADD, false);
    Click(1, 50);
    ASSERT_NE(editor_.History().UndoTop(), nullptr);
    ASSERT_TRUE(editor_.SelectObjectKind(2));  // Light
    EXPECT_EQ(editor_.Set(), c.lights->set);
    EXPECT_EQ(editor_.History().UndoTop(), nullptr);
    EXPECT_FALSE(editor_.HasSelection());
    EXPECT_EQ(editor_.ChannelNames().size(), 9u);
    // A refused kind must leave the row where it was, on the light.
    EXPECT_FALSE(editor_.SelectObjectKind(4)) << "no figure: the kind stays";
    EXPECT_EQ(editor_.Row(), 2);
    // As in TearDown, the editor is closed before the sets it shows are freed. TearDown closes it
    // a second time, which must do no harm.
    editor_.Open(nullptr, {});
    FreeChoreographyObjects(&c);
}

}  // namespace

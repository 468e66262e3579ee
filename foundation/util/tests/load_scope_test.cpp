// A read that runs out of memory fails whole: the load scope sees every failed pool request
// of its thread, shows the out-of-memory message once, keeps the damaged read's other boxes
// and prompts from the user, and the base folder comes back without a pool request. The
// out-of-memory sweep is itself run over a small reader of names, sound and with one fault
// planted at a time, so it cannot pass a reader that breaks a rule; its sweep of large blocks
// over a small frame likewise.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "foundation/util/document_names.h"
#include "foundation/util/large_block.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/pool_faults.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/user_seam.h"
#include "testing/memory_sweep.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

TEST(LoadScope, AFailedRequestFailsTheReadAndTheOutermostScopeSaysSoOnce) {
    RecordingSeam seam;
    {
        LoadScope outer;
        {
            LoadScope inner(811);
            EXPECT_FALSE(inner.Failed());
            SetPoolFaults(PoolFaultMode::kNth, 1);
            String lost("a name");
            SetPoolFaults(PoolFaultMode::kOff);
            EXPECT_TRUE(lost.IsEmpty());
            EXPECT_TRUE(inner.Failed());
            EXPECT_TRUE(InFailedLoad());
            // What the damaged read would ask or say next is answered unseen.
            EXPECT_EQ(MessageBoxRes(43, 7), 1);
            EXPECT_EQ(MessageBoxRes(43, 3), -1);
            std::string path;
            EXPECT_FALSE(Seam().LocateFile("Locate this File:", "arm.seg", &path));
            // The cursor still follows the read.
            Seam().SetBusy(true);
            Seam().SetBusy(false);
        }
        EXPECT_TRUE(outer.Failed());
        EXPECT_TRUE(seam.boxes.empty());
    }
    EXPECT_FALSE(InFailedLoad());
    EXPECT_TRUE(LastLoadRanOutOfMemory());
    ASSERT_EQ(seam.BoxIds(), std::vector<int>{3});  // the outermost scope's message, once
    EXPECT_EQ(seam.boxes[0].text, "Low Memory");
    EXPECT_EQ(seam.boxes[0].kind, 7);
    EXPECT_TRUE(seam.prompts.empty());
    EXPECT_EQ(seam.busyCalls, 2);

    // A read that met no failure says nothing, and boxes outside a read are shown.
    seam.boxes.clear();
    { LoadScope clean; }
    EXPECT_FALSE(LastLoadRanOutOfMemory());
    MessageBoxRes(43, 7);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{43});

    // Around a frame, which reports memory running out in words of its own, reads are silent.
    seam.boxes.clear();
    {
        SilentLoads silent;
        LoadScope read;
        SetPoolFaults(PoolFaultMode::kNth, 1);
        String lost("a material's name");
        SetPoolFaults(PoolFaultMode::kOff);
    }
    EXPECT_TRUE(LastLoadRanOutOfMemory());
    EXPECT_TRUE(seam.boxes.empty());
}

// Memory the system refused to a read that answers it itself (a null record, a code) is
// noted: the read fails as when a pool request failed, the outermost scope says so once and
// the damaged read's other boxes go unseen. Outside a read a note changes nothing.
TEST(LoadScope, ARefusalOfTheSystemNotedFailsTheReadAsAFailedRequestDoes) {
    RecordingSeam seam;
    NoteLoadRefused();
    {
        LoadScope clean;
        EXPECT_FALSE(clean.Failed());
    }
    EXPECT_FALSE(LastLoadRanOutOfMemory());
    EXPECT_TRUE(seam.boxes.empty());
    {
        LoadScope outer;
        {
            LoadScope inner;
            NoteLoadRefused();
            EXPECT_TRUE(inner.Failed());
            EXPECT_TRUE(InFailedLoad());
            EXPECT_EQ(MessageBoxRes(192, 7), 1);
        }
        EXPECT_TRUE(outer.Failed());
    }
    EXPECT_FALSE(InFailedLoad());
    EXPECT_TRUE(LastLoadRanOutOfMemory());
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{3});
}

TEST(LoadScope, RequestsFailingOnAnotherThreadDoNotCount) {
    LoadScope scope;
    SetPoolFaults(PoolFaultMode::kFromNth, 1);
    std::thread other([] { String lost("elsewhere"); });
    other.join();
    SetPoolFaults(PoolFaultMode::kOff);
    EXPECT_FALSE(scope.Failed());
}

TEST(BaseDirectoryScope, TheFolderComesBackWhenEveryRequestFails) {
    SetBaseDirectory(String("C:\\scenes\\robot"));
    for (long long n : {1, 2, 3, 5}) {
        SCOPED_TRACE(n);
        {
            BaseDirectoryScope scope(String("C:\\figures\\walker"));
            SetPoolFaults(PoolFaultMode::kFromNth, n);
        }
        SetPoolFaults(PoolFaultMode::kOff);
        EXPECT_STREQ(GetBaseDirectory().Text(), "C:\\scenes\\robot");
        EXPECT_STREQ(GetResolvedBaseDirectory().Text(), "C:\\scenes\\robot");
        String stored;
        ASSERT_EQ(MakeStoredPath(String("C:\\scenes\\robot\\arm\\arm.seg"), &stored), 1);
        EXPECT_STREQ(stored.Text(), "arm\\arm.seg");
    }
    // Taken out and put back, the folder moves without a request.
    SetPoolFaults(PoolFaultMode::kFromNth, 1);
    BaseDirectoryState state = TakeBaseDirectory();
    PutBaseDirectory(std::move(state));
    SetPoolFaults(PoolFaultMode::kOff);
    EXPECT_STREQ(GetBaseDirectory().Text(), "C:\\scenes\\robot");
    SetBaseDirectory(String());
}

TEST(StoredPathsOutOfMemory, ATextCopyThatFailsLeavesThePathAsItWas) {
    SetBaseDirectory(String("C:\\scenes\\robot"));
    for (const char* stored : {"arm\\arm.seg", "..\\walker\\walker.fig"}) {
        SCOPED_TRACE(stored);
        SetPoolFaults(PoolFaultMode::kCount);
        String whole(stored);
        ASSERT_EQ(ResolveStoredPath(kPathStyleNative, &whole), 1);
        const long long requests = CountedPoolRequests();
        for (long long n = 1; n <= requests; ++n) {
            String path(stored);
            SetPoolFaults(PoolFaultMode::kNth, n);
            const int r = ResolveStoredPath(kPathStyleNative, &path);
            SetPoolFaults(PoolFaultMode::kOff);
            if (r == 1) {
                EXPECT_STREQ(path.Text(), whole.Text()) << n;
            } else {
                EXPECT_STREQ(path.Text(), stored) << n;
            }
        }
    }
    SetBaseDirectory(String());
}

// A question a read that ran out of memory answered unseen is no answer of the user's:
// names kept past the read (a loaded action keeps its answers for the figures that join it)
// ask about the share again, and keep the answer the user gave.
TEST(DocumentNames, AShareAnsweredUnseenIsAskedAgain) {
    RecordingSeam seam;
    TempDir document;
    SetBaseDirectory(String(document.Path().c_str()));
    DocumentNames names(kPathStyleNative);
    {
        LoadScope read;
        SetPoolFaults(PoolFaultMode::kNth, 1);
        String lost("a name");
        SetPoolFaults(PoolFaultMode::kOff);
        std::string file = "\\\\host\\share\\walk.mus";
        EXPECT_EQ(names.Take(&file, kMsgMotionFileOnNetwork), kDocumentNameRefused);
        EXPECT_EQ(file, "");
    }
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{kLowMemoryMessageId});
    seam.boxes.clear();
    seam.boxAnswers = {1};
    for (const char* stored : {"\\\\host\\share\\walk.spi", "\\\\host\\share\\arm\\walk.mus"}) {
        std::string file = stored;
        EXPECT_EQ(names.Take(&file, kMsgMotionFileOnNetwork), kDocumentNameFile) << stored;
        EXPECT_EQ(file, stored);
    }
    SetBaseDirectory(String());
    ASSERT_EQ(seam.boxes.size(), 1u);  // the answer holds for the folder's tree
    EXPECT_EQ(seam.boxes[0].kind, 3);
}

// A folder the document owns (an action's keys folder, where its attached figures' muscle and
// spine files lie, away from their segments' folders): its files on a share are taken without a
// question, as the base directory's are; a file beside it is asked about.
TEST(DocumentNames, FilesInAFolderTheDocumentOwnsAreNotAskedAbout) {
    RecordingSeam seam;
    TempDir document;
    SetBaseDirectory(String(document.Path().c_str()));
    DocumentNames names(kPathStyleNative);
    names.Own("\\\\host\\share\\Hero\\Action\\walk.keys");
    for (const char* stored : {"\\\\host\\share\\Hero\\Action\\walk.keys\\Sword.1\\muscle\\walk.mus",
                               "\\\\host\\share\\Hero\\Action\\walk.keys\\Sword.2\\spine\\walk.spi"}) {
        std::string file = stored;
        EXPECT_EQ(names.Take(&file, kMsgMotionFileOnNetwork), kDocumentNameFile) << stored;
        EXPECT_EQ(file, stored);
    }
    EXPECT_TRUE(seam.boxes.empty());
    seam.boxAnswers = {0};
    std::string beside = "\\\\host\\share\\Hero\\Action\\walk.mus";
    EXPECT_EQ(names.Take(&beside, kMsgMotionFileOnNetwork), kDocumentNameRefused);
    SetBaseDirectory(String());
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].kind, 3);
}

// ---- The sweep on planted faults ------------------------------------------------------------

// A list of names in pool A: the document of the reader below.
struct NameNode {
    String name;
    NameNode* next = nullptr;
};

NameNode* NewNode() {
    void* p = PoolAlloc(sizeof(NameNode));
    return p ? new (p) NameNode : nullptr;
}

void FreeNames(NameNode* list) {
    while (list) {
        NameNode* next = list->next;
        list->~NameNode();
        PoolFree(list);
        list = next;
    }
}

std::string Text(const NameNode* list) {
    std::string text;
    for (; list; list = list->next) text += std::string(list->name.IsEmpty() ? "(none)" : list->name.Text()) + "\n";
    return text;
}

// The faults a reader of names can have; kSound has none.
enum Planted { kSound, kLeaks, kLeavesHalfVisible, kChangesTheOlderDocument, kUnchecked, kLosesTheBaseFolder,
               kSaysSomethingElse };

// Reads one name a line from a file into a list of its own (or, with a planted fault, as
// that fault has it); the document it replaces is the older list.
class NamesLoad : public memory_sweep::Load {
public:
    NamesLoad(Planted planted, const std::string& path) : planted_(planted), path_(path) {
        older_ = NewNode();
        older_->name = "older";
    }
    ~NamesLoad() override {
        FreeNames(older_);
        FreeNames(read_);
        FreeNames(listed_);
    }
    bool Read() override {
        const bool ok = ReadInScope();
        // A caller that reports the failure in words of its own as well.
        if (!ok && planted_ == kSaysSomethingElse) MessageBoxRes(43, 7);
        return ok;
    }
    std::string Saved() override { return Text(read_); }
    std::string Visible() override { return Text(older_) + "listed:\n" + Text(listed_); }
    void Close() override {
        FreeNames(read_);
        read_ = nullptr;
        if (planted_ != kLeavesHalfVisible) {
            FreeNames(listed_);
            listed_ = nullptr;
        }
        if (planted_ == kChangesTheOlderDocument) {
            FreeNames(older_->next);
            older_->next = nullptr;
        }
    }

private:
    bool ReadInScope() {
        LoadScope scope;
        if (planted_ == kLosesTheBaseFolder) {
            const String saved = GetBaseDirectory();
            SetBaseDirectory(String("C:\\elsewhere"));
            SetBaseDirectory(saved);
        } else {
            BaseDirectoryScope base(String("C:\\elsewhere"));
        }
        std::FILE* f = std::fopen(path_.c_str(), "rb");
        if (!f) return false;
        NameNode* list = nullptr;
        NameNode** tail = planted_ == kChangesTheOlderDocument ? &older_->next : &list;
        char line[64];
        while (std::fgets(line, sizeof line, f)) {
            line[std::strcspn(line, "\n")] = 0;
            NameNode* node = NewNode();
            if (!node) break;
            node->name = line;
            if (planted_ == kLeavesHalfVisible) {
                // Every name is also listed program-wide as it is read.
                NameNode* seen = NewNode();
                if (seen) {
                    seen->name = line;
                    seen->next = listed_;
                    listed_ = seen;
                }
            }
            *tail = node;
            tail = &node->next;
        }
        std::fclose(f);
        if (planted_ == kUnchecked) {
            read_ = list;
            return true;
        }
        if (scope.Failed()) {
            if (planted_ == kLeaks && list) list = list->next;  // the first node is forgotten
            FreeNames(list);
            return false;
        }
        read_ = list;
        return true;
    }

    Planted planted_;
    std::string path_;
    NameNode* older_ = nullptr;
    NameNode* read_ = nullptr;
    NameNode* listed_ = nullptr;
};

// A sweep over a sound load or frame finds nothing, and every run with a failure fails; one
// over a planted fault names the rule the fault breaks (rule: the start of its words).
void ExpectFinding(const memory_sweep::Result& result, const char* rule) {
    bool named = false;
    for (const memory_sweep::Finding& f : result.findings) named = named || f.rule.rfind(rule, 0) == 0;
    if (*rule) {
        EXPECT_TRUE(named) << memory_sweep::Describe(result);
    } else {
        EXPECT_TRUE(result.findings.empty()) << memory_sweep::Describe(result);
        EXPECT_EQ(result.failedLoads, 2 * result.requests) << memory_sweep::Describe(result);
    }
}

struct PlantedCase {
    Planted planted;
    const char* rule;  // the start of the rule the sweep must name ("" for none)
};

TEST(MemorySweep, FindsEveryPlantedFaultAndPassesTheSoundReader) {
    TempDir dir;
    const std::string path = dir.File("names.txt");
    ASSERT_TRUE(WriteFileBytes(path, "arm\nleg\nhead with a long name past the small blocks of the pool\n"));
    SetBaseDirectory(String("C:\\scenes"));
    const PlantedCase cases[] = {
        {kSound, ""},
        {kLeaks, "the pools are not back"},
        {kLeavesHalfVisible, "a failed load leaves something visible"},
        {kChangesTheOlderDocument, "a failed load leaves something visible"},
        {kUnchecked, "a load that reports success saves another document"},
        {kLosesTheBaseFolder, "the base folder changed"},
        {kSaysSomethingElse, "a failed load does not say so"},
    };
    for (const PlantedCase& c : cases) {
        SCOPED_TRACE(c.planted);
        memory_sweep::Result result;
        {
            NamesLoad load(c.planted, path);
            result = memory_sweep::Sweep(load);
        }
        EXPECT_GE(result.requests, 7);
        EXPECT_EQ(result.loads, 2 * result.requests);
        ExpectFinding(result, c.rule);
    }
    SetBaseDirectory(String());
}

// The faults a frame can have with the large blocks it asks for; kSoundFrame has none.
enum PlantedFrameFault { kSoundFrame, kLetsTheExceptionOut, kKeepsABlock, kKeepsAPoolBlock, kDoneWithAnotherPicture,
                         kAnswersAnotherCode, kTellsTwice, kStaysBroken };

// A frame as a program's caller makes one: a pool record, three large blocks and a list grown
// through LargeBlockAllocator; memory that runs out is told once ("Low Memory") and answered
// 803, everything let go (or, with a planted fault, as that fault has it).
class PlantedFrame : public memory_sweep::Frame {
public:
    explicit PlantedFrame(PlantedFrameFault fault) : fault_(fault) {}
    ~PlantedFrame() override {
        Close();
        // What a planted fault kept is let go here, out of the sweep's sight.
        for (const LargeBlock& b : lostBlocks_) FreeLargeBlock(b);
        for (void* p : lostRecords_) PoolFree(p);
    }
    int Make() override {
        if (fault_ == kStaysBroken && broken_) return Fail();
        record_ = PoolAlloc(64);
        if (!record_) return Fail();
        for (int i = 0; i < 3; ++i) {
            const LargeBlock b = AllocLargeBlock(static_cast<std::size_t>(i + 1) << 12);
            if (!b.data) {
                if (fault_ == kDoneWithAnotherPicture) return 0;
                return Fail();
            }
            std::memset(b.data, i + 1, b.bytes);
            blocks_.push_back(b);
        }
        auto grow = [&] {
            for (std::uint32_t v = 0; v < 5000; ++v) list_.push_back(v);
            return 0;
        };
        if (fault_ == kLetsTheExceptionOut) return grow();
        return CodeWhenRefused(803, grow) ? Fail() : 0;
    }
    std::string Picture() override {
        std::uint64_t sum = 0;
        for (const LargeBlock& b : blocks_) sum += static_cast<const unsigned char*>(b.data)[b.bytes - 1] * b.bytes;
        for (std::uint32_t v : list_) sum += v;
        return std::to_string(blocks_.size()) + " " + std::to_string(list_.size()) + " " + std::to_string(sum);
    }
    void Close() override {
        for (const LargeBlock& b : blocks_) FreeLargeBlock(b);
        blocks_.clear();
        decltype(list_)().swap(list_);
        PoolFree(record_);
        record_ = nullptr;
    }

private:
    int Fail() {
        broken_ = true;
        MessageBoxRes(3, 7);
        if (fault_ == kTellsTwice) MessageBoxRes(3, 7);
        if (fault_ == kKeepsABlock) {
            lostBlocks_.insert(lostBlocks_.end(), blocks_.begin(), blocks_.end());
            blocks_.clear();
        }
        if (fault_ == kKeepsAPoolBlock && record_) {
            lostRecords_.push_back(record_);
            record_ = nullptr;
        }
        Close();
        return fault_ == kAnswersAnotherCode ? 108 : 803;
    }

    PlantedFrameFault fault_;
    bool broken_ = false;
    void* record_ = nullptr;
    std::vector<LargeBlock> blocks_, lostBlocks_;
    std::vector<void*> lostRecords_;
    std::vector<std::uint32_t, LargeBlockAllocator<std::uint32_t>> list_;
};

TEST(MemorySweep, LargeBlockSweepFindsEveryPlantedFaultAndPassesTheSoundFrame) {
    const struct {
        PlantedFrameFault fault;
        const char* rule;  // the start of the rule the sweep must name ("" for none)
    } cases[] = {
        {kSoundFrame, ""},
        {kLetsTheExceptionOut, "an exception leaves the frame"},
        {kKeepsABlock, "the pools or the large blocks are not back"},
        {kKeepsAPoolBlock, "the pools or the large blocks are not back"},
        {kDoneWithAnotherPicture, "a frame that reports done makes another picture"},
        {kAnswersAnotherCode, "a failed frame does not answer out of memory"},
        {kTellsTwice, "a failed frame does not say so"},
        {kStaysBroken, "the frame without failures is not made again"},
    };
    memory_sweep::FrameOptions options;
    options.boxesOnFailure = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        memory_sweep::Result result;
        {
            PlantedFrame frame(c.fault);
            result = memory_sweep::SweepLargeBlocks(frame, options);
        }
        // Three blocks and the list's growth.
        EXPECT_GE(result.requests, 8);
        EXPECT_EQ(result.loads, 2 * result.requests);
        ExpectFinding(result, c.rule);
    }
}

}  // namespace

#include "foundation/util/load_scope.h"

#include <string>

#include "foundation/util/messages.h"
#include "foundation/util/pool_faults.h"
#include "foundation/util/user_seam.h"

namespace {

thread_local int t_depth = 0;
thread_local long long t_failedAtOutermost = 0;
thread_local bool t_lastRanOut = false;
thread_local int t_silent = 0;
thread_local long long t_noted = 0;  // refusals noted inside reads
thread_local long long t_damaged = 0;  // damaged files refused inside reads
thread_local long long t_damagedAtOutermost = 0;
thread_local bool t_lastSaidWhy = false;

// The refusals a read meets: the pools' failed requests and the system's noted ones.
long long Refusals() { return FailedPoolRequests() + t_noted; }

// The message of a read that ran out, with no pool request: the memory may still be short.
void ShowOutOfMemory(int messageId) {
    std::string text, caption;
    if (!Seam().LoadText(messageId, &text)) text = "Low Memory";
    if (!Seam().LoadText(kCaptionId, &caption)) caption = "KX3D Pro";
    Seam().MessageBox(messageId, text, 7, caption);
}

}  // namespace

LoadScope::LoadScope(int messageId)
    : failedAtStart_(Refusals()), damagedAtStart_(t_damaged), messageId_(messageId) {
    if (t_depth++ == 0) {
        t_failedAtOutermost = failedAtStart_;
        t_damagedAtOutermost = damagedAtStart_;
    }
}

LoadScope::~LoadScope() {
    if (--t_depth > 0) return;
    t_lastRanOut = Refusals() != t_failedAtOutermost;
    t_lastSaidWhy = t_lastRanOut || t_damaged != t_damagedAtOutermost;
    if (t_lastRanOut && t_silent == 0) ShowOutOfMemory(messageId_);
}

SilentLoads::SilentLoads() { ++t_silent; }
SilentLoads::~SilentLoads() { --t_silent; }

void TellLowMemory() { ShowOutOfMemory(kLowMemoryMessageId); }

void NoteLoadRefused() {
    if (t_depth > 0) ++t_noted;
}

void NoteLoadDamaged() {
    if (t_depth > 0) ++t_damaged;
}

bool LoadScope::Failed() const {
    return Refusals() != failedAtStart_ || t_damaged != damagedAtStart_;
}

bool LoadScope::Refused() const { return t_damaged != damagedAtStart_; }

bool InFailedLoad() {
    return t_depth > 0 && (Refusals() != t_failedAtOutermost || t_damaged != t_damagedAtOutermost);
}

bool LastLoadRanOutOfMemory() { return t_lastRanOut; }

bool LastLoadSaidWhy() {
    return t_lastSaidWhy;
}

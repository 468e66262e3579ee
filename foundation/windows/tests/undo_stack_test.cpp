/*
 * Checks which commands an undo stack keeps, in what order, and which it deletes. Numbered
 * commands write their number to a log when destroyed, and Numbers reads a list from the top down,
 * so the newest comes first. The depth limit is shared by all stacks, so each test sets it through
 * a scope object that puts the old value back. Each log is declared before its stack, because the
 * stack's destructor still writes to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/windows/undo_stack.h"

namespace {

// A command that records its life: its number and whether it is still alive.
struct Log {
    std::vector<int> deleted;
};

class NumberedCommand : public UndoCommand {
public:
    NumberedCommand(int number, Log* log) : number_(number), log_(log) {}
    ~NumberedCommand() override { log_->deleted.push_back(number_); }
    UndoCommand* Undo(Window*) override { return this; }
    UndoCommand* Redo(Window*) override { return this; }
    void GetName(std::string* name) override { *name = std::to_string(number_); }
    int number() const { return number_; }

private:
    int number_;
    Log* log_;
};

// The cast holds only because these tests push nothing but NumberedCommand objects.
std::vector<int> Numbers(UndoCommand* top) {
    std::vector<int> out;
    for (UndoCommand* c = top; c; c = c->next) out.push_back(static_cast<NumberedCommand*>(c)->number());
    return out;
}

class LimitScope {
public:
    explicit LimitScope(int limit) : saved_(GetUndoDepthLimit()) { SetUndoDepthLimit(limit); }
    ~LimitScope() { SetUndoDepthLimit(saved_); }

private:
    int saved_;
};

}  // namespace

TEST(UndoStack, DepthLimitKeepsTheNewest) {
    struct Case {
        int limit, pushes;
        std::vector<int> kept;
        std::vector<int> deleted;
    };
    const Case cases[] = {
        {5, 6, {6, 5, 4, 3, 2}, {1}},
        {5, 5, {5, 4, 3, 2, 1}, {}},
        {-5, 8, {8, 7, 6, 5, 4, 3, 2, 1}, {}},  // negative: unbounded
        {1, 3, {3}, {1, 2}},
        {0, 2, {}, {1, 2}},  // no history at all
    };
    for (const Case& c : cases) {
        LimitScope scope(c.limit);
        Log log;
        {
            // The inner block ends the stack while the log is still alive, so the last check
            // counts dropped and held commands together: with limit 5 and 6 pushes, one was
            // dropped earlier and five are freed here.
            UndoStack stack;
            for (int i = 1; i <= c.pushes; ++i) stack.PushUndo(new NumberedCommand(i, &log), true);
            EXPECT_EQ(Numbers(stack.UndoTop()), c.kept) << c.limit;
            EXPECT_EQ(stack.Count(), c.kept.size()) << c.limit;
            EXPECT_EQ(log.deleted, c.deleted) << c.limit;
        }
        EXPECT_EQ(log.deleted.size(), static_cast<std::size_t>(c.pushes)) << "the stack frees what it holds";
    }
}

TEST(UndoStack, LoweredLimitStillBoundsTheHistory) {
    LimitScope scope(8);
    Log log;
    UndoStack stack;
    for (int i = 1; i <= 6; ++i) stack.PushUndo(new NumberedCommand(i, &log), true);
    SetUndoDepthLimit(3);
    // Six commands are held when the limit falls to 3, so this one push drops 1 to 4 and leaves 5
    // and 6 under 7.
    stack.PushUndo(new NumberedCommand(7, &log), true);
    EXPECT_EQ(Numbers(stack.UndoTop()), (std::vector<int>{7, 6, 5}));
    EXPECT_EQ(stack.Count(), 3);
}

TEST(UndoStack, PopsAndRedoList) {
    LimitScope scope(5);
    Log log;
    UndoStack stack;
    EXPECT_EQ(stack.PopUndo(), nullptr);
    EXPECT_EQ(stack.PopRedo(), nullptr);
    EXPECT_EQ(stack.Count(), 0);

    for (int i = 1; i <= 3; ++i) stack.PushUndo(new NumberedCommand(i, &log), true);
    UndoCommand* three = stack.PopUndo();
    UndoCommand* two = stack.PopUndo();
    EXPECT_EQ(stack.Count(), 1);
    // Pushed in the order they were popped, so 2 lies on top of 3 and is redone first.
    stack.PushRedo(three);
    stack.PushRedo(two);
    // Redo of the top keeps the rest of the redo list.
    stack.PushUndo(stack.PopRedo(), false);
    EXPECT_EQ(Numbers(stack.UndoTop()), (std::vector<int>{2, 1}));
    EXPECT_EQ(Numbers(stack.RedoTop()), (std::vector<int>{3}));
    // A new edit clears it.
    stack.PushUndo(new NumberedCommand(4, &log), true);
    EXPECT_EQ(stack.RedoTop(), nullptr);
    // Only 3 was still waiting for redo; 2 had moved back to the undo list and lives on under 4.
    EXPECT_EQ(log.deleted, (std::vector<int>{3}));
    EXPECT_EQ(stack.Count(), 3);
}

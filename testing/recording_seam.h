// A seam for tests: records every message box and prompt, and answers from a script.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "foundation/util/user_seam.h"

class RecordingSeam : public UserSeam {
public:
    struct Box {
        int textId;
        std::string text;
        int kind;
        std::string caption;
    };
    struct Prompt {
        std::string kind;  // "directory", "locate" or "text"
        std::string prompt;
        std::string offered;
    };

    // Installs itself for the lifetime of the object.
    RecordingSeam();
    ~RecordingSeam() override;

    // Scripted answers, used in order; when a queue is empty boxes get DefaultBoxAnswer
    // and prompts are cancelled.
    std::deque<short> boxAnswers;
    std::deque<std::string> promptAnswers;  // "" in the queue means "cancel"
    bool abort = false;
    // Called with each box before it is answered (the box already recorded): a test looks
    // there at what the program did before the user's answer.
    std::function<void(const Box&)> beforeAnswer;
    // The texts as the running program loads them (the resources in the system's language)
    // before the program's own English ones: for tests that look at what a user reads.
    bool resourceTextsFirst = false;

    std::vector<Box> boxes;
    std::vector<Prompt> prompts;
    std::vector<std::string> progress;
    int busyDepth = 0;
    int busyCalls = 0;

    // Ids of the boxes shown so far, in order.
    std::vector<int> BoxIds() const;

    short MessageBox(int textId, const std::string& text, int kind, const std::string& caption) override;
    bool LoadText(int id, std::string* text) override;
    void SetBusy(bool busy) override;
    bool AbortRequested() override { return abort; }
    void ProgressText(const std::string& text) override { progress.push_back(text); }
    bool SelectDirectory(const std::string& title, std::string* directory) override;
    bool LocateFile(const std::string& prompt, const std::string& name, std::string* path) override;
    bool RequestText(const std::string& prompt, std::string* text) override;

private:
    bool Answer(const char* kind, const std::string& prompt, std::string* value);
    UserSeam* previous_;
};

/*
 * Stands in for the installed user seam during a test, logging what the program shows or asks in
 * public fields and replying from queues the test fills. The three prompt methods share one helper
 * and so one queue, used in call order whatever the kind. Each seam puts back the one it found, so
 * nested ones must end in reverse order.
 */
#include "testing/recording_seam.h"

RecordingSeam::RecordingSeam() : previous_(InstallSeam(this)) {}

RecordingSeam::~RecordingSeam() { InstallSeam(previous_); }

std::vector<int> RecordingSeam::BoxIds() const {
    std::vector<int> ids;
    for (const Box& b : boxes) ids.push_back(b.textId);
    return ids;
}

short RecordingSeam::MessageBox(int textId, const std::string& text, int kind, const std::string& caption) {
    boxes.push_back({textId, text, kind, caption});
    // Passes a copy, which stays valid if the callback brings up another box and `boxes`
    // reallocates.
    if (beforeAnswer) beforeAnswer(Box(boxes.back()));
    if (boxAnswers.empty()) return DefaultBoxAnswer(kind);
    short answer = boxAnswers.front();
    boxAnswers.pop_front();
    return answer;
}

// The program's texts, and those the seam it stands in for has (a Windows test's resources).
bool RecordingSeam::LoadText(int id, std::string* text) {
    if (resourceTextsFirst && previous_ && previous_->LoadText(id, text)) return true;
    return LookupBuiltinString(id, text) || (previous_ && previous_->LoadText(id, text));
}

void RecordingSeam::SetBusy(bool busy) {
    busyDepth += busy ? 1 : -1;
    ++busyCalls;
}

bool RecordingSeam::Answer(const char* kind, const std::string& prompt, std::string* value) {
    prompts.push_back({kind, prompt, *value});
    if (promptAnswers.empty()) return false;
    std::string answer = promptAnswers.front();
    promptAnswers.pop_front();
    if (answer.empty()) return false;
    *value = answer;
    return true;
}

bool RecordingSeam::SelectDirectory(const std::string& title, std::string* directory) {
    return Answer("directory", title, directory);
}

bool RecordingSeam::LocateFile(const std::string& prompt, const std::string& name, std::string* path) {
    *path = name;
    // On a cancel the path still holds `name`, set above so that the log shows it as offered.
    return Answer("locate", prompt, path);
}

bool RecordingSeam::RequestText(const std::string& prompt, std::string* text) { return Answer("text", prompt, text); }

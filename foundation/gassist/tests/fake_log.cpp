/*
 * Collects the lines reported by the fake plug-ins in one list for the whole process, which the
 * helpers parse anew at each call.
 */
#include "foundation/gassist/tests/fake_log.h"

#include <cstdlib>
#include <sstream>

std::vector<std::string>& FakeLog() {
    static std::vector<std::string> log;
    return log;
}

void ClearFakeLog() { FakeLog().clear(); }

// Exported so that a plug-in can find it by name at run time; push_back copies the line out of the
// caller's buffer.
extern "C" __declspec(dllexport) void KxFakeGasRecord(const char* line) { FakeLog().push_back(line); }

std::vector<int> FakeSlots() {
    std::vector<int> slots;
    for (const std::string& line : FakeLog()) {
        std::istringstream in(line);
        std::string name;
        int slot = -1;
        in >> name >> slot;
        slots.push_back(slot);
    }
    return slots;
}

std::vector<std::string> FakeArguments(int slot) {
    std::vector<std::string> out;
    for (const std::string& line : FakeLog()) {
        std::istringstream in(line);
        std::string name;
        int s = -1;
        in >> name >> s;
        if (s != slot) continue;
        std::string rest;
        std::getline(in, rest);
        // "valid 2 1 1 4" leaves " 1 1 4" here.
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        out.push_back(rest);
    }
    return out;
}

// The record of calls that the fake plug-ins report, and helpers over it.
#pragma once

#include <string>
#include <vector>

// Every line reported since the last clear: "<plug-in> <slot> <arguments...>".
std::vector<std::string>& FakeLog();
void ClearFakeLog();
// The slots of the recorded calls, in order ("valid 2 1 1 -10" gives 2).
std::vector<int> FakeSlots();
// The recorded lines of one slot, without plug-in name and slot.
std::vector<std::string> FakeArguments(int slot);

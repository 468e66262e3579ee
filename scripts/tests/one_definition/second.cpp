#include "shared.h"
#if PLANT
#include "second_planted.h"
int PlantedTwice() { return 2; }
#else
#include "second_clean.h"
int PlantedOnce() { return 2; }
#endif
namespace {
struct Private {  // a type of one file's own is no clash
    int x;
};
}  // namespace
int SecondUses() { return SharedInline() + Private{1}.x; }

/*
 * A record holding an int count, and the functions main.cpp chains together.
 */
#pragma once
#include "shared.h"
struct PlantedRecord {
    int count;
};
int PlantedTwice();
int OnlyInFirst(const PlantedRecord& r);

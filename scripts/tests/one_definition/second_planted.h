#pragma once
// The same name as the first library's record, with another layout.
struct PlantedRecord {
    double weight;
};

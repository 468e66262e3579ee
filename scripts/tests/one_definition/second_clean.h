/*
 * A record with a name of its own, included by second.cpp when PLANT is off.
 */
#pragma once
struct SecondRecord {
    double weight;
};

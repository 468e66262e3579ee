// Shared helpers of the material tests: noise tables built once, an empty material list
// around every test, and small tree builders.
#pragma once

#include <gtest/gtest.h>

#include "foundation/util/memory_pool.h"
#include "materials/attribute.h"
#include "materials/material_list.h"
#include "materials/noise.h"
#include "materials/procedural_attributes.h"

class MaterialTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(InitNoiseTables(), 0);
        poolInUse_ = PoolBytesInUse();
    }
    // Every test gives back all it took from the pools.
    void TearDown() override {
        ClearMaterialList();
        EXPECT_EQ(PoolBytesInUse(), poolInUse_) << "pool blocks left over";
        EXPECT_TRUE(PoolA().Check());
    }

private:
    long long poolInUse_ = 0;
};

// A node of the type with one key per (channel, value) at frame 1, brought to frame 1.
template <typename T = Attribute>
T* MakeNode(short type, std::initializer_list<std::pair<int, float>> keys = {}) {
    Attribute* a = CreateAttribute(type);
    for (const auto& k : keys) SetParameterKey(a->parameters, k.first, 1.0f, k.second);
    a->SetFrame(1.0f);
    return static_cast<T*>(a);
}

// A BasicAttribute of one colour (0..255 channel values).
inline BasicAttribute* MakeColor(float r, float g, float b) {
    return MakeNode<BasicAttribute>(kAttrBasic, {{0, r}, {1, g}, {2, b}});
}

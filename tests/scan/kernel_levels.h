// Tests run at every vector level this processor has, each level a test of
// its own named after it: "Level/ScanDifferential.RandomMixture/avx2".
#pragma once

#include "scan/kernels/kernel_set.h"

#include <gtest/gtest.h>

#include <string>

namespace vpatcher {

class AtEveryLevel : public ::testing::TestWithParam<const KernelSet*> {
protected:
    const KernelSet& level() const { return *GetParam(); }
};

inline std::string levelName(const ::testing::TestParamInfo<const KernelSet*>& info) { return info.param->name; }

}  // namespace vpatcher

// Instantiates the TEST_Ps of Suite (derived from AtEveryLevel) once per level.
#define VPATCHER_AT_EVERY_LEVEL(Suite) \
    INSTANTIATE_TEST_SUITE_P(Level, Suite, ::testing::ValuesIn(::vpatcher::supportedKernelSets()), ::vpatcher::levelName)

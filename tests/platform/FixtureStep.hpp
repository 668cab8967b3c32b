// A fixture's step that may fail or skip the test, with the test ended there when it did: ASSERT and
// GTEST_SKIP inside a helper return from the helper alone, and the test would go on without what the
// step was to set up (a desktop that did not start).
#pragma once

#include <gtest/gtest.h>

#define QORL_ASSERT_STEP(step)                     \
    do {                                           \
        ASSERT_NO_FATAL_FAILURE(step);             \
        if (::testing::Test::IsSkipped()) return;  \
    } while (false)

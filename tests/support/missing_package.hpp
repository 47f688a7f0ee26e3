#pragma once
// A test that cannot run for want of a package skips; under CI=true, whose
// setup installs every package, it fails instead, so that a green run never
// hides one. (A skip for a missing privilege is no such case.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace testing_support {

inline bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace testing_support

#define ZARVO_SKIP_FOR_MISSING_PACKAGE(message)                                              \
    do {                                                                                     \
        if (testing_support::in_ci()) FAIL() << message << " (CI=true: setup installs it)"; \
        GTEST_SKIP() << message;                                                             \
    } while (0)

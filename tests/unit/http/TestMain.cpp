#include <gtest/gtest.h>

#include "HttpTestKit.h"

namespace {
const auto* const kConfigHome = ::testing::AddGlobalTestEnvironment(new TPrivateConfigHome());
}  // namespace

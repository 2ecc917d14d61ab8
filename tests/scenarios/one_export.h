#pragma once
// A suite that reads one export of the whole issue: velmar1 --export runs
// once for the suite, into a folder of its own that goes with the suite.
// Each suite (`Suite`, the class deriving from it) has its own export.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "child_process.h"

namespace testing_support {

template <class Suite>
class OneExport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/velmar-export-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    parent_ = pattern;
    dir_ = parent_ / "issue";
    std::string output;
    status_ = exit_status(run_binary({"--export=" + dir_.string()}, &output));
    output_ = output;
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    std::filesystem::remove_all(parent_, ec);
  }
  void SetUp() override { ASSERT_EQ(status_, 0) << output_; }

  static inline std::filesystem::path parent_;  // the folder made for the suite
  static inline std::filesystem::path dir_;     // the export in it
  static inline int status_ = -1;
  static inline std::string output_;  // what the export said
};

}  // namespace testing_support

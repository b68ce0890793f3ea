#ifndef CASEGEN_TESTS_CASE_DIR_TEST_H_
#define CASEGEN_TESTS_CASE_DIR_TEST_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform.h"

namespace casegen {

// A fixture whose tests each work in a fresh directory of their own, the
// current directory while they run, as the tool's is.
class CaseDirTest : public testing::Test {
 public:
  using Files = std::map<std::string, std::string>;

 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    const std::string name =
        testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ =
        fs::temp_directory_path() /
        ("casegen-unit-" + std::to_string(platform::ProcessId()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    home_ = fs::current_path();
    fs::current_path(dir_);
  }

  void TearDown() override {
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(dir_);
  }

  static void Clear() {
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      std::filesystem::remove_all(entry.path());
    }
  }

  static void Put(const Files& files) {
    for (const auto& [name, text] : files) {
      std::ofstream(name, std::ios::binary) << text;
    }
  }

  // Every file in the directory with its bytes.
  static Files Contents() {
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      if (entry.is_directory()) {
        files[entry.path().filename().string()] = "(directory)";
        continue;
      }
      std::ifstream in(entry.path(), std::ios::binary);
      files[entry.path().filename().string()] =
          std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
  }

  std::filesystem::path dir_;
  std::filesystem::path home_;
};

}  // namespace casegen

#endif  // CASEGEN_TESTS_CASE_DIR_TEST_H_

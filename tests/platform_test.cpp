#include "platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#if defined(__linux__) && defined(__x86_64__)
#include <fcntl.h>
#include <stdio.h>
#endif

#include "case_dir_test.h"

namespace casegen {
namespace {

namespace fs = std::filesystem;

class RemoveTreeTest : public CaseDirTest {
 protected:
  static void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  // A tree three directories deep, with more names in one directory than
  // one reading of a listing returns.
  static void MakeTree(const fs::path& top) {
    fs::create_directories(top / "a" / "b" / "c");
    for (int k = 0; k < 3000; ++k) {
      Write(top / "a" / ("file-with-a-long-name-" + std::to_string(k)), "x");
    }
    Write(top / "a" / "b" / "c" / "deep", "deep");
    Write(top / "top", "top");
  }
};

TEST_F(RemoveTreeTest, RemovesATreeAndOnlyIt) {
  MakeTree("tree");
  Write("beside", "kept");
  platform::SysError error;
  ASSERT_TRUE(platform::RemoveTree("tree", &error))
      << platform::ErrorText(error);
  EXPECT_EQ(Contents(), (Files{{"beside", "kept"}}));
  EXPECT_FALSE(platform::RemoveTree("tree", &error));
  EXPECT_TRUE(platform::IsNotFound(error));
  // A name that is not a directory goes as a name; a full path works too.
  ASSERT_TRUE(platform::RemoveTree((dir_ / "beside").string().c_str(), &error))
      << platform::ErrorText(error);
  EXPECT_EQ(Contents(), Files{});
}

TEST_F(RemoveTreeTest, ClearsADirectoryButOneEntry) {
  MakeTree("tree");
  Write("tree/keep", "kept");
  platform::SysError error;
  ASSERT_TRUE(platform::ClearDirectory("tree", "keep", &error))
      << platform::ErrorText(error);
  std::string text;
  std::ifstream("tree/keep", std::ios::binary) >> text;
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(std::distance(fs::directory_iterator("tree"), {}), 1);
  ASSERT_TRUE(platform::ClearDirectory("tree", nullptr, &error))
      << platform::ErrorText(error);
  EXPECT_TRUE(platform::IsEmptyDirectory("tree"));
  ASSERT_TRUE(platform::RemoveEmptyDirectory("tree", &error));
  EXPECT_EQ(Contents(), Files{});
}

// Links inside the tree lead to a directory and a file outside it: what
// they lead to stays. (Where wine shows a link as what it leads to, the
// removal fails instead of removing the link.)
TEST_F(RemoveTreeTest, NeverFollowsALink) {
  fs::create_directories("outside/inner");
  Write("outside/inner/file", "kept");
  Write("outside/file", "kept");
  fs::create_directories("tree/sub");
  std::error_code failed;
  fs::create_directory_symlink(dir_ / "outside", "tree/sub/to-dir", failed);
  if (!failed)
    fs::create_symlink(dir_ / "outside/file", "tree/to-file", failed);
  if (failed) GTEST_SKIP() << "no links here: " << failed.message();
  platform::SysError error;
  const bool removed = platform::RemoveTree("tree", &error);
#ifndef _WIN32
  EXPECT_TRUE(removed) << platform::ErrorText(error);
#endif
  EXPECT_EQ(removed, !fs::exists(fs::symlink_status("tree")));
  EXPECT_TRUE(fs::exists("outside/inner/file"));
  EXPECT_TRUE(fs::exists("outside/file"));
  // Nor is a directory that is a link cleared.
  fs::create_directory_symlink(dir_ / "outside", "link", failed);
  ASSERT_FALSE(failed);
  EXPECT_FALSE(platform::ClearDirectory("link", nullptr, &error));
  EXPECT_TRUE(fs::exists("outside/inner/file"));
}

#if defined(__linux__) && defined(__x86_64__)
// While the tree is removed, each directory in it is swapped again and
// again (renameat2's RENAME_EXCHANGE) with a link to a directory outside
// whose files have the same names: nothing outside goes, whether the
// removal then finishes or stops. (Not in the Arm build, which runs under
// qemu-aarch64: there the swapping thread never starts. The setter suite
// swaps from outside the emulator.)
TEST_F(RemoveTreeTest, ADirectorySwappedForALinkNeverLeadsOutside) {
  constexpr int kDirectories = 10;
  constexpr int kFiles = 1000;
  fs::create_directories("outside");
  for (int k = 0; k < kFiles; ++k) {
    Write("outside/f" + std::to_string(k), "kept");
  }
  for (int round = 0; round < 3; ++round) {
    fs::remove_all("tree");
    for (int d = 0; d < kDirectories; ++d) {
      const std::string sub = "tree/sub" + std::to_string(d);
      fs::create_directories(sub);
      for (int k = 0; k < kFiles; ++k) {
        Write(sub + "/f" + std::to_string(k), "");
      }
      fs::remove("link" + std::to_string(d));
      fs::create_directory_symlink(dir_ / "outside",
                                   "link" + std::to_string(d));
    }
    std::atomic<bool> stop{false};
    std::atomic<bool> swapped{false};
    std::thread swapper([&] {
      while (!stop.load()) {
        for (int d = 0; d < kDirectories; ++d) {
          const std::string sub = "tree/sub" + std::to_string(d);
          const std::string link = "link" + std::to_string(d);
          if (renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, link.c_str(),
                        RENAME_EXCHANGE) == 0) {
            swapped.store(true);
          }
        }
      }
    });
    // Where the system (or an emulator) cannot exchange two names, there
    // is nothing to show.
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!swapped.load() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::yield();
    }
    if (!swapped.load()) {
      stop.store(true);
      swapper.join();
      GTEST_SKIP() << "renameat2 cannot exchange names here";
    }
    platform::SysError error;
    platform::RemoveTree("tree", &error);
    stop.store(true);
    swapper.join();
    ASSERT_EQ(std::distance(fs::directory_iterator("outside"), {}), kFiles)
        << "round " << round;
    // What the swaps left where the links stood goes before the next round.
    for (int d = 0; d < kDirectories; ++d) {
      const std::string link = "link" + std::to_string(d);
      if (!fs::is_symlink(link)) fs::remove_all(link);
    }
  }
}
#endif

TEST(PathTest, SameOrInside) {
#ifdef _WIN32
  EXPECT_TRUE(platform::IsSameOrInside("C:\\a\\b", "C:\\A"));
  EXPECT_TRUE(platform::IsSameOrInside("C:\\a", "c:\\a"));
  EXPECT_TRUE(platform::IsSameOrInside("C:\\a", "C:\\"));
  EXPECT_FALSE(platform::IsSameOrInside("C:\\ab", "C:\\a"));
  EXPECT_FALSE(platform::IsSameOrInside("C:\\a", "C:\\a\\b"));
#else
  EXPECT_TRUE(platform::IsSameOrInside("/a/b", "/a"));
  EXPECT_TRUE(platform::IsSameOrInside("/a", "/a"));
  EXPECT_TRUE(platform::IsSameOrInside("/a", "/"));
  EXPECT_FALSE(platform::IsSameOrInside("/ab", "/a"));
  EXPECT_FALSE(platform::IsSameOrInside("/a", "/a/b"));
  EXPECT_FALSE(platform::IsSameOrInside("/A", "/a"));
#endif
}

}  // namespace
}  // namespace casegen

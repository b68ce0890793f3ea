// Fuzzes the parameter-stream reader and the case writer together: any
// bytes go in as a parameter stream; the cases it accepts are written (with
// their value counts capped so a run stays fast) into a scratch directory,
// and every written pair is checked against values drawn the plain way from
// a generator of its own and an independent count.

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "draws.h"
#include "generator.h"
#include "params.h"
#include "status.h"

namespace {

constexpr std::int64_t kMaxFuzzCases = 4;
constexpr std::int64_t kMaxFuzzCount = 300;

void Fail(const char* what) {
  std::fprintf(stderr, "params_fuzzer: %s\n", what);
  std::abort();
}

char g_scratch[] = "/tmp/casegen-fuzz-XXXXXX";

void RemoveScratchDirectory() {
  if (chdir("/") != 0) return;
  if (DIR* dir = opendir(g_scratch)) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.' &&
          (entry->d_name[1] == '\0' ||
           (entry->d_name[1] == '.' && entry->d_name[2] == '\0'))) {
        continue;
      }
      unlink((std::string(g_scratch) + "/" + entry->d_name).c_str());
    }
    closedir(dir);
  }
  rmdir(g_scratch);
}

// Case files land in the current directory, so the fuzzer works in a
// scratch directory of its own (corpus paths given to it must therefore be
// absolute), removed at exit.
bool EnterScratchDirectory() {
  if (mkdtemp(g_scratch) == nullptr || chdir(g_scratch) != 0) {
    Fail("no scratch dir");
  }
  std::atexit(RemoveScratchDirectory);
  return true;
}

std::string ReadFile(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) Fail("a written case file is missing");
  std::string text;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, got);
  }
  std::fclose(file);
  return text;
}

// The obvious quadratic count, in 128-bit sums.
std::int64_t SlowCount(const std::int64_t* values, std::int64_t count,
                       std::int64_t limit) {
  std::int64_t answer = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    __int128 sum = 0;
    for (std::int64_t j = i; j < count; ++j) {
      sum += values[j];
      if (sum <= limit) ++answer;
    }
  }
  return answer % 1000000007;
}

// Checks case `number`'s files; `rng` draws alongside the writer's.
void CheckCase(std::int64_t number, const casegen::CaseParams& params,
               std::int64_t reported_answer, casegen::Rng& rng) {
  const std::string name = "." + std::to_string(number);
  std::string expected_in =
      std::to_string(params.count) + " " + std::to_string(params.limit) + "\n";
  std::vector<std::int64_t> values;
  for (std::int64_t j = 0; j < params.count; ++j) {
    const std::int64_t value = casegen::DrawValuePlain(rng, params.bound);
    if (value < 1 || (params.bound > 0 && value > params.bound)) {
      Fail("a value outside 1..bound");
    }
    values.push_back(value);
    expected_in += std::to_string(value) + " ";
  }
  if (ReadFile(name + ".in") != expected_in) Fail("input file differs");
  const std::int64_t answer =
      SlowCount(values.data(), params.count, params.limit);
  if (ReadFile(name + ".out") != std::to_string(answer) ||
      reported_answer != answer) {
    Fail("answer differs from the quadratic count");
  }
}

void CheckNoTemporaries() {
  DIR* dir = opendir(".");
  if (dir == nullptr) Fail("cannot list the scratch dir");
  while (dirent* entry = readdir(dir)) {
    const std::size_t length = std::strlen(entry->d_name);
    if ((length > 4 && std::strcmp(entry->d_name + length - 4, ".tmp") == 0) ||
        std::strstr(entry->d_name, ".casegen-") != nullptr) {
      Fail("a temporary or set-aside file was left behind");
    }
  }
  closedir(dir);
}

void CheckMessage(const casegen::Status& status) {
  if (status.ok()) return;
  if (status.message().empty()) Fail("a failure without a message");
  for (unsigned char c : status.message()) {
    if (c < 0x20 || c >= 0x7F) Fail("a message byte that is not printable");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const bool ready = EnterScratchDirectory();
  (void)ready;
  if (size == 0) return 0;  // fmemopen takes no empty buffer
  std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (in == nullptr) Fail("fmemopen");
  casegen::ParamReader reader(in);
  std::int64_t cases = 0;
  casegen::Status status = reader.ReadCaseCount(&cases);
  CheckMessage(status);
  casegen::Rng rng(static_cast<std::uint32_t>(size));
  casegen::Rng shadow = rng;
  for (std::int64_t i = 1; status.ok() && i <= cases && i <= kMaxFuzzCases;
       ++i) {
    casegen::CaseParams params;
    status = reader.ReadCase(i, &params);
    CheckMessage(status);
    if (!status.ok()) break;
    if (params.count > kMaxFuzzCount) params.count = kMaxFuzzCount;
    casegen::WrittenCase written;
    status = casegen::WriteCase(i, params, rng, &written);
    if (!status.ok())
      Fail(("a valid case failed: " + status.message()).c_str());
    CheckCase(i, params, written.answer, shadow);
  }
  CheckNoTemporaries();
  std::fclose(in);
  return 0;
}

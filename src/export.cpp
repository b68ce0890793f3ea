#include "export.h"

#include <algorithm>
#include <cassert>
#include <mutex>

#include "digits.h"
#include "kernels.h"
#include "names.h"
#include "platform.h"
#include "text.h"
#include "validator.h"

namespace casegen {
namespace {

using platform::SysError;

// What the layout calls its directories, and how it names a case's files.
struct LayoutNames {
  const char* input_dir;  // "" for none
  const char* answer_dir;
  const char* input_name;  // before the number
  const char* answer_name;
  const char* input_suffix;
  const char* answer_suffix;
  bool padded;
  std::int64_t first;
};

const LayoutNames& NamesOf(ExportLayout layout) {
  static const LayoutNames kPlain{"", "", "", "", ".in", ".out", true, 1};
  static const LayoutNames kProblemtools{"data/secret", "data/secret", "",   "",
                                         ".in",         ".ans",        true, 1};
  static const LayoutNames kPolygon{"tests", "tests", "",   "",
                                    "",      ".a",    true, 1};
  static const LayoutNames kCms{"input", "output", "input", "output",
                                ".txt",  ".txt",   false,   0};
  switch (layout) {
    case ExportLayout::kPlain:
      return kPlain;
    case ExportLayout::kProblemtools:
      return kProblemtools;
    case ExportLayout::kPolygon:
      return kPolygon;
    case ExportLayout::kCms:
      return kCms;
  }
  return kPlain;
}

constexpr char kSampleDir[] = "data/sample";

// A new file of the export, written in parts; never over a file that
// stands.
class NewFile {
 public:
  NewFile(const std::string& path, std::string shown)
      : shown_(std::move(shown)) {
    SysError error;
    switch (platform::CreateExclusive(path.c_str(), &file_, &error)) {
      case platform::CreateResult::kCreated:
        break;
      case platform::CreateResult::kExists:
        status_ = Status::IoError("cannot export " + shown_ +
                                  ": the name is taken already");
        break;
      case platform::CreateResult::kFailed:
        status_ = Status::IoError("cannot export " + shown_ + ": " +
                                  platform::ErrorText(error));
        break;
    }
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() { (void)Close(); }

  void Write(const char* data, std::size_t size) {
    SysError error;
    if (status_.ok() && !platform::WriteAll(file_, data, size, &error)) {
      status_ = Failed(error);
    }
  }

  [[nodiscard]] Status Close() {
    if (file_ == platform::kNoFile) return status_;
    SysError error;
    const bool closed = platform::CloseFile(file_, &error);
    file_ = platform::kNoFile;
    if (status_.ok() && !closed) status_ = Failed(error);
    return status_;
  }

 private:
  Status Failed(const SysError& error) const {
    return Status::IoError("cannot write " + shown_ + ": " +
                           platform::ErrorText(error));
  }

  std::string shown_;
  platform::FileHandle file_ = platform::kNoFile;
  Status status_;
};

Status MakeDirectories(const std::string& root, const std::string& shown,
                       const std::string& inside) {
  std::size_t at = 0;
  while (at <= inside.size()) {
    const std::size_t slash = inside.find('/', at);
    const std::size_t end = slash == std::string::npos ? inside.size() : slash;
    const std::string path = root + "/" + inside.substr(0, end);
    SysError error;
    if (platform::KindOf(path.c_str()) != platform::FileKind::kDirectory &&
        !platform::MakeDirectory(path.c_str(), &error)) {
      return Status::IoError("cannot make " + shown + "/" +
                             Escaped(inside.substr(0, end)) + ": " +
                             platform::ErrorText(error));
    }
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return Status();
}

}  // namespace

Status ResolveExportTarget(const std::string& dir, std::string* target) {
  std::string path = dir;
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) {
    path.pop_back();
  }
  if (path.empty()) return Status::BadParams("the export directory is empty");
#ifdef _WIN32
  const bool absolute =
      path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':');
#else
  const bool absolute = path[0] == '/';
#endif
  if (!absolute) {
    std::string here;
    SysError error;
    if (!platform::CurrentDirectory(&here, &error)) {
      return Status::IoError("cannot tell the current directory: " +
                             platform::ErrorText(error));
    }
    path = here + "/" + path;
  }
  *target = path;
  return Status();
}

bool ParseExportLayout(const std::string& name, ExportLayout* layout) {
  const std::pair<const char*, ExportLayout> kLayouts[] = {
      {"plain", ExportLayout::kPlain},
      {"problemtools", ExportLayout::kProblemtools},
      {"polygon", ExportLayout::kPolygon},
      {"cms", ExportLayout::kCms},
  };
  for (const auto& [known, value] : kLayouts) {
    if (name == known) {
      *layout = value;
      return true;
    }
  }
  return false;
}

std::string ExportedPath(ExportLayout layout, CaseRole role,
                         std::int64_t number, std::int64_t first, int width,
                         bool sample) {
  assert(number >= 1);
  const LayoutNames& names = NamesOf(layout);
  std::string digits = std::to_string(first + number - 1);
  if (names.padded && static_cast<int>(digits.size()) < width) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  }
  const bool input = role == kInputFile;
  std::string dir = sample  ? kSampleDir
                    : input ? names.input_dir
                            : names.answer_dir;
  return (dir.empty() ? "" : dir + "/") +
         (input ? names.input_name : names.answer_name) + digits +
         (input ? names.input_suffix : names.answer_suffix);
}

namespace {

// Writes each case into the export's temporary directory as the check
// reads it, so that each source file is read once: the input in the
// judge's form (the header line, then the values on a line of their own
// with one blank between them, LF line ends) from its numbers once it
// parses, the answer once the case holds. The first failure ends the
// writing and is kept.
class ExportWriter : public CheckObserver {
 public:
  ExportWriter(CheckObserver* next, const ExportOptions& options,
               const std::string& temp)
      : next_(next),
        options_(options),
        temp_(temp),
        first_(options.first >= 0 ? options.first
                                  : NamesOf(options.layout).first) {}

  void Listed(std::int64_t last_case) override {
    width_ = static_cast<int>(std::max<std::uint64_t>(
        2, DecimalDigits(static_cast<std::uint64_t>(
               first_ + std::max<std::int64_t>(last_case, 1) - 1))));
  }

  // From several threads at once where the check runs on several: each
  // with a block of its own.
  void Parsed(std::int64_t number, ParsedInput& input, std::uint64_t) override {
    if (FailedBefore(number)) return;
    Status fits =
        CheckCase(options_.constraints, number, input.count, input.limit,
                  input.values.data(), input.values.size());
    if (!fits.ok()) return Keep(number, std::move(fits));
    NewFile file = Open(kInputFile, number);
    std::vector<char> block(kBlockRoom);
    char* const start = block.data();
    char* p = WriteDecimal(start, input.count);
    *p++ = ' ';
    p = WriteDecimal(p, input.limit);
    *p++ = '\n';
    const Kernels& kernels = ActiveKernels();
    const std::size_t n = input.values.size();
    const bool vector =
        static_cast<std::uint64_t>(input.largest) >= kernels.write_values_from;
    for (std::size_t k = 0; k < n; k += kBlockValues) {
      const std::size_t take = std::min(kBlockValues, n - k);
      p = vector ? kernels.write_values(p, input.values.data() + k, take)
                 : WriteValues(p, input.values.data() + k, take);
      if (k + take == n) p[-1] = '\n';  // the last blank ends the line
      file.Write(start, static_cast<std::size_t>(p - start));
      p = start;
    }
    if (p != start) file.Write(start, static_cast<std::size_t>(p - start));
    Keep(number, file.Close());
  }

  void Problem(const std::string& message) override { next_->Problem(message); }

  void Holds(std::int64_t number, std::int64_t values,
             std::int64_t answer) override {
    next_->Holds(number, values, answer);
    if (FailedBefore(INT64_MAX)) return;
    NewFile file = Open(kAnswerFile, number);
    char text[kDecimalRoom + 1];
    char* end = WriteDecimal(text, answer);
    *end++ = '\n';
    file.Write(text, static_cast<std::size_t>(end - text));
    Keep(number, file.Close());
  }

  // The failure of the first case that failed, as one thread would have
  // met it.
  const Status& status() const { return status_; }

 private:
  // Values formatted a block at a time: a block's text stays in the cache.
  static constexpr std::size_t kBlockValues = 8192;
  static constexpr std::size_t kBlockRoom = 2 * kDecimalRoom + 2 +
                                            kBlockValues * (kDecimalRoom + 1) +
                                            kVectorStoreOverhang;

  // Whether a case below `number` has failed: the writes past a failure
  // are of no use, and a case below it may still fail first.
  bool FailedBefore(std::int64_t number) {
    std::lock_guard<std::mutex> lock(mutex_);
    return !status_.ok() && failed_case_ < number;
  }

  void Keep(std::int64_t number, Status status) {
    if (status.ok()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (status_.ok() || number < failed_case_) {
      status_ = std::move(status);
      failed_case_ = number;
    }
  }

  NewFile Open(CaseRole role, std::int64_t number) {
    const bool sample =
        std::find(options_.samples.begin(), options_.samples.end(), number) !=
        options_.samples.end();
    const std::string path =
        ExportedPath(options_.layout, role, number, first_, width_, sample);
    return NewFile(temp_ + "/" + path, Escaped(options_.shown) + "/" + path);
  }

  CheckObserver* next_;
  const ExportOptions& options_;
  const std::string& temp_;
  std::int64_t first_;
  int width_ = 2;
  std::mutex mutex_;
  Status status_;
  std::int64_t failed_case_ = 0;
};

}  // namespace

Status ExportCases(const ExportOptions& options, CheckObserver* observer,
                   std::int64_t* exported) {
  *exported = 0;
  const std::string& target = options.target;
  const std::string& shown = options.shown;
  const platform::FileKind target_kind = platform::KindOf(target.c_str());
  if (target_kind != platform::FileKind::kAbsent &&
      !platform::IsEmptyDirectory(target.c_str())) {
    return Status::IoError("cannot export into " + Escaped(shown) +
                           ": it must be absent or an empty directory");
  }
  // Beside the target, so that the last rename moves it in whole; one an
  // interrupted export left goes first.
  const std::string temp = target + ".casegen-export";
  const std::string temp_shown = Escaped(shown) + ".casegen-export";
  SysError error;
  if (platform::KindOf(temp.c_str()) != platform::FileKind::kAbsent &&
      !platform::RemoveTree(temp.c_str(), &error)) {
    return Status::IoError(
        "cannot remove " + temp_shown +
        " left by an interrupted export: " + platform::ErrorText(error));
  }
  if (!platform::MakeDirectory(temp.c_str(), &error)) {
    return Status::IoError("cannot make " + temp_shown + ": " +
                           platform::ErrorText(error));
  }
  auto fail = [&](Status failure) {
    SysError ignored;
    platform::RemoveTree(temp.c_str(), &ignored);
    return failure;
  };
  const LayoutNames& names = NamesOf(options.layout);
  Status status;
  for (const char* dir : {names.input_dir, names.answer_dir}) {
    if (*dir != '\0') status = MakeDirectories(temp, temp_shown, dir);
    if (!status.ok()) return fail(status);
  }
  if (!options.samples.empty()) {
    status = MakeDirectories(temp, temp_shown, kSampleDir);
    if (!status.ok()) return fail(status);
  }
  ExportWriter writer(observer, options, temp);
  CheckSummary summary;
  status = CheckCaseFiles(&writer, &summary, options.jobs);
  if (!status.ok()) return fail(status);
  if (summary.cases == 0) {
    return fail(Status::IoError("no case files to export"));
  }
  if (summary.problems > 0) {
    return fail(Status::IoError("nothing exported: the set does not hold"));
  }
  for (std::int64_t sample : options.samples) {
    if (sample < 1 || sample > summary.cases) {
      return fail(Status::IoError(
          "--samples names case " + std::to_string(sample) +
          ", but the set holds cases 1 to " + std::to_string(summary.cases)));
    }
  }
  if (!writer.status().ok()) return fail(writer.status());
  status =
      PlaceValidator(options.layout, options.constraints, temp, Escaped(shown));
  if (!status.ok()) return fail(status);
  if (!platform::RenameDirectory(temp.c_str(), target.c_str(), &error)) {
    return fail(Status::IoError("cannot move " + temp_shown + " to " +
                                Escaped(shown) + ": " +
                                platform::ErrorText(error)));
  }
  *exported = summary.cases;
  return Status();
}

}  // namespace casegen

#include "export.h"

#include <algorithm>
#include <cassert>

#include "digits.h"
#include "file_reader.h"
#include "names.h"
#include "platform.h"
#include "text.h"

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

// The input file in the judge's form: the header line and the values on a
// line of their own, one blank between values, LF line ends. The text is
// one --check passed, so its shape is known.
std::string NormalisedInput(const std::string& text) {
  const std::size_t line_end = text.find('\n');
  assert(line_end != std::string::npos);
  std::size_t header_end = line_end;
  if (header_end > 0 && text[header_end - 1] == '\r') --header_end;
  std::string out = text.substr(0, header_end);
  out += '\n';
  if (line_end + 1 < text.size()) {
    assert(text.back() == ' ');
    out.append(text, line_end + 1, text.size() - line_end - 2);
    out += '\n';
  }
  return out;
}

Status WriteNew(const std::string& path, const std::string& shown,
                const std::string& data) {
  platform::FileHandle file;
  SysError error;
  switch (platform::CreateExclusive(path.c_str(), &file, &error)) {
    case platform::CreateResult::kCreated:
      break;
    case platform::CreateResult::kExists:
      return Status::IoError("cannot export " + shown +
                             ": the name is taken already");
    case platform::CreateResult::kFailed:
      return Status::IoError("cannot export " + shown + ": " +
                             platform::ErrorText(error));
  }
  const bool written =
      platform::WriteAll(file, data.data(), data.size(), &error);
  SysError close_error;
  const bool closed = platform::CloseFile(file, &close_error);
  if (!written || !closed) {
    return Status::IoError("cannot write " + shown + ": " +
                           platform::ErrorText(written ? close_error : error));
  }
  return Status();
}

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
  CheckSummary summary;
  Status status = CheckCaseFiles(observer, &summary);
  if (!status.ok()) return status;
  if (summary.cases == 0) return Status::IoError("no case files to export");
  if (summary.problems > 0) {
    return Status::IoError("nothing exported: the set does not hold");
  }
  for (std::int64_t sample : options.samples) {
    if (sample < 1 || sample > summary.cases) {
      return Status::IoError("--samples names case " + std::to_string(sample) +
                             ", but the set holds cases 1 to " +
                             std::to_string(summary.cases));
    }
  }
  const LayoutNames& names = NamesOf(options.layout);
  const std::int64_t first = options.first >= 0 ? options.first : names.first;
  const int width = static_cast<int>(std::max<std::uint64_t>(
      2, DecimalDigits(static_cast<std::uint64_t>(first + summary.cases - 1))));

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
  for (const char* dir : {names.input_dir, names.answer_dir}) {
    if (*dir != '\0') status = MakeDirectories(temp, temp_shown, dir);
    if (!status.ok()) return fail(status);
  }
  if (!options.samples.empty()) {
    status = MakeDirectories(temp, temp_shown, kSampleDir);
    if (!status.ok()) return fail(status);
  }
  for (std::int64_t number = 1; number <= summary.cases; ++number) {
    const bool sample =
        std::find(options.samples.begin(), options.samples.end(), number) !=
        options.samples.end();
    for (CaseRole role : {kInputFile, kAnswerFile}) {
      const std::string source = CaseFileName(number, role);
      std::string text;
      const platform::ReadResult read = ReadPlainFile(
          source.c_str(),
          role == kInputFile ? kLargestInputFile : kLargestAnswerFile, &text,
          &error);
      if (read != platform::ReadResult::kRead) {
        return fail(Status::IoError(
            "cannot read " + ShownName(source) + ": " +
            (read == platform::ReadResult::kFailed
                 ? platform::ErrorText(error)
                 : std::string("it changed since it was checked"))));
      }
      const std::string path =
          ExportedPath(options.layout, role, number, first, width, sample);
      status =
          WriteNew(temp + "/" + path, Escaped(shown) + "/" + path,
                   role == kInputFile ? NormalisedInput(text) : text + "\n");
      if (!status.ok()) return fail(status);
    }
  }
  if (!platform::RenameDirectory(temp.c_str(), target.c_str(), &error)) {
    return fail(Status::IoError("cannot move " + temp_shown + " to " +
                                Escaped(shown) + ": " +
                                platform::ErrorText(error)));
  }
  *exported = summary.cases;
  return Status();
}

}  // namespace casegen

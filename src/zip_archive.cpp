/*
 * Packs a list of files into a new zip archive through libzip, whose functions are reached by a
 * table of pointers filled at run time. WriteZip gets that table first, opens the archive, adds
 * the directory entries and then the files, and leaves the compressing and writing to zip_close.
 * Entry order, times, modes and compression level are all fixed here, so they follow neither the
 * order of the caller's list nor the clock. An error once the archive is open discards it. Without
 * CASEGEN_HAVE_LIBZIP, both functions only report that the build has no zip library.
 */
#include "zip_archive.h"

#include <algorithm>
#include <ctime>
#include <set>

#ifdef CASEGEN_HAVE_LIBZIP
#include <zip.h>

#include "loaded_functions.h"
#endif

namespace casegen {

#ifdef CASEGEN_HAVE_LIBZIP

namespace {

// The libzip functions this file calls, loaded by the first archive a run
// writes: a run that writes none does not load libzip (nor libcrypto,
// which it needs).
// clang-format off
#define CASEGEN_ZIP_FUNCTIONS(X)       \
  X(zip_close)                         \
  X(zip_dir_add)                       \
  X(zip_discard)                       \
  X(zip_error_fini)                    \
  X(zip_error_init_with_code)          \
  X(zip_error_strerror)                \
  X(zip_file_add)                      \
  X(zip_file_set_external_attributes)  \
  X(zip_file_set_mtime)                \
  X(zip_open)                          \
  X(zip_set_file_compression)          \
  X(zip_source_file)                   \
  X(zip_source_free)                   \
  X(zip_strerror)
// clang-format on

struct ZipFunctions {
// decltype does not evaluate its operand, so each field takes its exact type from zip.h without
// the program linking to the function.
#define CASEGEN_ZIP_FIELD(name) decltype(&::name) name = nullptr;
  CASEGEN_ZIP_FUNCTIONS(CASEGEN_ZIP_FIELD)
#undef CASEGEN_ZIP_FIELD
};

// The functions, loaded once a run; null where the library (the soname
// the build found, CASEGEN_LIBZIP_SONAME) cannot be loaded or lacks one of
// them, with the reason in *reason.
const ZipFunctions* Zip(std::string* reason) {
  static ZipFunctions functions;
  static std::string failure;
// One list makes both the fields and these name and address pairs, so a function added to it is
// loaded too.
#define CASEGEN_ZIP_SLOT(name) {#name, &functions.name},
  // A static initializer runs once, so a failed load is not tried again; `failure` is static as
  // well, to give later calls the same reason.
  static const bool loaded =
      LoadFunctions(CASEGEN_LIBZIP_SONAME, "zip",
                    {CASEGEN_ZIP_FUNCTIONS(CASEGEN_ZIP_SLOT)}, &failure);
#undef CASEGEN_ZIP_SLOT
  if (!loaded) *reason = failure;
  return loaded ? &functions : nullptr;
}

// The earliest time a zip entry holds, in local time as zip dates are:
// an archive's bytes do not follow the clock or the files' times.
std::time_t ZipEpoch() {
  std::tm when = {};
  // tm_year counts from 1900, and tm_mon stays 0 for January.
  when.tm_year = 80;
  when.tm_mday = 1;
  // Lets mktime work out whether daylight saving time applied.
  when.tm_isdst = -1;
  return std::mktime(&when);
}

// Octal Unix modes: the file type bits (0100000 plain file, 040000 directory) above the
// permissions.
constexpr zip_uint32_t kFileMode = 0100644;
constexpr zip_uint32_t kDirectoryMode = 040755;

}  // namespace

bool CanWriteZip(std::string* reason) { return Zip(reason) != nullptr; }

Status WriteZip(const std::string& root, const std::vector<std::string>& paths,
                const std::string& prefix, const std::string& zip,
                const std::string& shown) {
  std::string reason;
  const ZipFunctions* const z = Zip(&reason);
  if (z == nullptr)
    return Status::IoError("cannot make " + shown + ": " + reason);
  int code = 0;
  // With ZIP_EXCL an existing file at this name is an error, so it is never added to or replaced.
  zip_t* archive = z->zip_open(zip.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  if (archive == nullptr) {
    zip_error_t error;
    z->zip_error_init_with_code(&error, code);
    // The message is copied into the status before zip_error_fini frees what the error holds.
    Status status = Status::IoError("cannot make " + shown + ": " +
                                    z->zip_error_strerror(&error));
    z->zip_error_fini(&error);
    return status;
  }
  // Ends a failed write: the message belongs to the archive, so it is copied before zip_discard
  // frees the archive without writing it. The archive must not be used afterwards.
  auto failed = [&]() {
    Status status = Status::IoError("cannot write " + shown + ": " +
                                    z->zip_strerror(archive));
    z->zip_discard(archive);
    return status;
  };
  const std::time_t epoch = ZipEpoch();
  std::set<std::string> directories;
  if (!prefix.empty()) directories.insert(prefix);
  for (const std::string& path : paths) {
    // Each slash ends one parent: with prefix "p/", the path "a/b/c" gives "p/a/" and "p/a/b/".
    // The set drops repeats from files that share a directory and puts a parent before what it
    // holds.
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      directories.insert(prefix + path.substr(0, slash + 1));
    }
  }
  std::vector<std::string> sorted(paths);
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& directory : directories) {
    const zip_int64_t index =
        z->zip_dir_add(archive, directory.c_str(), ZIP_FL_ENC_UTF_8);
    // Zip keeps a Unix mode in the high 16 bits of the external attributes, hence the shift:
    // 040755 becomes 0x41ED0000.
    if (index < 0 ||
        z->zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), epoch,
                              0) != 0 ||
        z->zip_file_set_external_attributes(
            archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
            kDirectoryMode << 16) != 0) {
      return failed();
    }
  }
  for (const std::string& path : sorted) {
    zip_source_t* source =
        z->zip_source_file(archive, (root + "/" + path).c_str(), 0, -1);
    if (source == nullptr) return failed();
    const zip_int64_t index = z->zip_file_add(archive, (prefix + path).c_str(),
                                              source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // zip_file_add takes over the source only when it succeeds; after a failure it is still ours
      // to free.
      z->zip_source_free(source);
      return failed();
    }
    const zip_uint64_t at = static_cast<zip_uint64_t>(index);
    if (z->zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 9) != 0 ||
        z->zip_file_set_mtime(archive, at, epoch, 0) != 0 ||
        z->zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX,
                                            kFileMode << 16) != 0) {
      return failed();
    }
  }
  // The files are read and deflated here, so a file that cannot be read may fail only now. A
  // failed close leaves the archive open, which is why failed() may still use it.
  if (z->zip_close(archive) != 0) return failed();
  return Status();
}

#else  // no zip library

bool CanWriteZip(std::string* reason) {
  *reason = "this build has no zip library";
  return false;
}

Status WriteZip(const std::string&, const std::vector<std::string>&,
                const std::string&, const std::string&,
                const std::string& shown) {
  return Status::IoError("cannot make " + shown +
                         ": this build has no zip library");
}

#endif

}  // namespace casegen

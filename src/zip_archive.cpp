#include "zip_archive.h"

#include <algorithm>
#include <ctime>
#include <set>

#ifdef CASEGEN_HAVE_LIBZIP
#include <zip.h>
#endif

namespace casegen {

#ifdef CASEGEN_HAVE_LIBZIP

bool CanWriteZip() { return true; }

namespace {

// The earliest time a zip entry holds, in local time as zip dates are:
// an archive's bytes do not follow the clock or the files' times.
std::time_t ZipEpoch() {
  std::tm when = {};
  when.tm_year = 80;
  when.tm_mday = 1;
  when.tm_isdst = -1;
  return std::mktime(&when);
}

constexpr zip_uint32_t kFileMode = 0100644;
constexpr zip_uint32_t kDirectoryMode = 040755;

}  // namespace

Status WriteZip(const std::string& root, const std::vector<std::string>& paths,
                const std::string& prefix, const std::string& zip,
                const std::string& shown) {
  int code = 0;
  zip_t* archive = zip_open(zip.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  if (archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    Status status = Status::IoError("cannot make " + shown + ": " +
                                    zip_error_strerror(&error));
    zip_error_fini(&error);
    return status;
  }
  auto failed = [&]() {
    Status status =
        Status::IoError("cannot write " + shown + ": " + zip_strerror(archive));
    zip_discard(archive);
    return status;
  };
  const std::time_t epoch = ZipEpoch();
  std::set<std::string> directories;
  if (!prefix.empty()) directories.insert(prefix);
  for (const std::string& path : paths) {
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      directories.insert(prefix + path.substr(0, slash + 1));
    }
  }
  std::vector<std::string> sorted(paths);
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& directory : directories) {
    const zip_int64_t index =
        zip_dir_add(archive, directory.c_str(), ZIP_FL_ENC_UTF_8);
    if (index < 0 ||
        zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), epoch,
                           0) != 0 ||
        zip_file_set_external_attributes(
            archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
            kDirectoryMode << 16) != 0) {
      return failed();
    }
  }
  for (const std::string& path : sorted) {
    zip_source_t* source =
        zip_source_file(archive, (root + "/" + path).c_str(), 0, -1);
    if (source == nullptr) return failed();
    const zip_int64_t index = zip_file_add(archive, (prefix + path).c_str(),
                                           source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return failed();
    }
    const zip_uint64_t at = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 9) != 0 ||
        zip_file_set_mtime(archive, at, epoch, 0) != 0 ||
        zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX,
                                         kFileMode << 16) != 0) {
      return failed();
    }
  }
  if (zip_close(archive) != 0) return failed();
  return Status();
}

#else  // no zip library

bool CanWriteZip() { return false; }

Status WriteZip(const std::string&, const std::vector<std::string>&,
                const std::string&, const std::string&,
                const std::string& shown) {
  return Status::IoError("cannot make " + shown +
                         ": this build has no zip library");
}

#endif

}  // namespace casegen

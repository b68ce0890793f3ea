// casegen: reads a parameter stream on standard input and writes one pair of
// case files, .N.in and .N.out, per case into the current directory.

#include <cstdio>

#include "case_file.h"
#include "generator.h"
#include "params.h"
#include "status.h"

namespace {

// Exit statuses: 1 when standard input or a case file failed, 2 when the
// parameter stream is malformed.
int ExitStatus(const casegen::Status& status) {
  switch (status.kind()) {
    case casegen::Status::Kind::kOk:
      return 0;
    case casegen::Status::Kind::kIoError:
      return 1;
    case casegen::Status::Kind::kBadParams:
      return 2;
  }
  return 1;
}

}  // namespace

int main() {
  casegen::PrepareProcess();
  casegen::ParamReader reader(stdin);
  const casegen::Status status =
      casegen::GenerateCases(reader, casegen::RunOptions());
  if (!status.ok()) {
    std::fprintf(stderr, "casegen: %s\n", status.message().c_str());
  }
  return ExitStatus(status);
}

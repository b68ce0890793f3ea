#ifndef CASEGEN_STATUS_H_
#define CASEGEN_STATUS_H_

#include <string>
#include <utility>

namespace casegen {

// How a run went. Library code returns a Status; only the entry point
// prints the message and picks the exit status from the kind.
class [[nodiscard]] Status {
 public:
  enum class Kind {
    kOk,
    kBadParams,  // the parameter stream is malformed or asks the impossible
    kIoError,    // standard input or a case file failed
  };

  Status() = default;
  static Status BadParams(std::string message) {
    return Status(Kind::kBadParams, std::move(message));
  }
  static Status IoError(std::string message) {
    return Status(Kind::kIoError, std::move(message));
  }

  bool ok() const { return kind_ == Kind::kOk; }
  Kind kind() const { return kind_; }
  // One line, without a program-name prefix or a line end.
  const std::string& message() const { return message_; }

 private:
  Status(Kind kind, std::string message)
      : kind_(kind), message_(std::move(message)) {}

  Kind kind_ = Kind::kOk;
  std::string message_;
};

}  // namespace casegen

#endif  // CASEGEN_STATUS_H_

#pragma once
// The errors the program raises. Each carries the text a user sees; an error
// that escapes an event handler is shown in the standard error box and the
// program runs on. The classes let callers catch one kind (the focus steps
// ignore exactly EInvalidOperation's "Cannot focus ..." error).
#include <stdexcept>
#include <string>

namespace vcl {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// "Resource %s not found"
class EResNotFound : public Exception {
 public:
  explicit EResNotFound(const std::string& name) : Exception("Resource " + name + " not found") {}
};

class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

// "Cannot create file %s"
class EFCreateError : public EStreamError {
 public:
  explicit EFCreateError(const std::string& path) : EStreamError("Cannot create file " + path) {}
};

// "Cannot open file %s"
class EFOpenError : public EStreamError {
 public:
  explicit EFOpenError(const std::string& path) : EStreamError("Cannot open file " + path) {}
};

// "Stream read error"
class EReadError : public EStreamError {
 public:
  EReadError() : EStreamError("Stream read error") {}
};

// "Stream write error"
class EWriteError : public EStreamError {
 public:
  EWriteError() : EStreamError("Stream write error") {}
};

// "'%s' is not a valid integer value"
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  static EConvertError NotInteger(const std::string& text) {
    return EConvertError("'" + text + "' is not a valid integer value");
  }
};

// "Cannot focus a disabled or invisible window"
class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};

// "Bitmap image is not valid"
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// A failed file-system operation of the run-time library ("I/O error %d").
class EInOutError : public Exception {
 public:
  explicit EInOutError(int code) : Exception("I/O error " + std::to_string(code)), ErrorCode(code) {}
  int ErrorCode;
};

// The player's failure, "Unspecified error".
class EOleError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace vcl

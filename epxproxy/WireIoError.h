// A failed read or write on a client connection. what() is exactly
// "<operation>: <system message>", e.g. "read: End of file", whatever the
// Boost release appends to system_error texts.
#pragma once

#include <string>

#include <boost/system/system_error.hpp>

namespace EPXRemoteProxy {

class WireIoError : public boost::system::system_error {
public:
    WireIoError(const char* operation, const boost::system::error_code& error)
        : boost::system::system_error(error), text_(std::string(operation) + ": " + error.message()) {}

    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

}  // namespace EPXRemoteProxy

#pragma once

#include <stdexcept>

namespace tidewick::win32 {

// A delivery step failed; what() is the user-facing Chinese text in UTF-8.
class DeliveryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tidewick::win32

#pragma once

#include <stdexcept>
#include <string>

namespace tidewick::win32 {

// A delivery step failed; what() is the user-facing Chinese text in UTF-8.
class DeliveryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A delivery that stopped with the text on the clipboard, for the user to paste by hand; reason() is the
// Chinese text that tells the user why (UTF-8).
class ManualPasteNeeded : public DeliveryError {
public:
    ManualPasteNeeded(const std::string& message, std::string reason)
        : DeliveryError(message), _reason(std::move(reason)) {}
    const std::string& reason() const noexcept { return _reason; }

private:
    std::string _reason;
};

} // namespace tidewick::win32

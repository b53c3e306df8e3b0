#pragma once

// What every fuzz target shares: the Qt application that the readers and the controller need.

#include <QByteArray>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace tidewick::fuzz {

// Creates the one QCoreApplication of the fuzzing process (called from LLVMFuzzerInitialize).
void startApplication(int* argc, char*** argv);

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Ends the process with a message when a property of a reader does not hold (libFuzzer keeps the input).
[[noreturn]] void fail(const char* what);

} // namespace tidewick::fuzz

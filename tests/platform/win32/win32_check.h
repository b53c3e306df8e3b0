#pragma once

// A tiny test harness for the Win32 test programs (no Qt, no GoogleTest): each program is a set of
// TW_TEST cases run by win32_check_main.cpp; the program's exit code is 0 only when every check passed.

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace tidewick::wintest {

struct TestCase {
    const char* name;
    void (*run)();
};

std::vector<TestCase>& registry();

struct Registrar {
    Registrar(const char* name, void (*run)()) { registry().push_back({name, run}); }
};

// Records one failed check of the running test case.
void reportFailure(const char* file, int line, const std::string& what);

// Thrown by TW_REQUIRE to end the running test case.
struct RequireFailed {};

// Printable forms for the values the checks compare.
std::string printable(const std::wstring& value);
std::string printable(const std::string& value);
std::string printable(const char* value);
std::string printable(const wchar_t* value);
template <typename T> std::string printable(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// UTF-16 <-> UTF-8 for messages and test data.
std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& text);

} // namespace tidewick::wintest

#define TW_TEST(name)                                                                                        \
    static void name();                                                                                      \
    static ::tidewick::wintest::Registrar name##_registrar(#name, &name);                                    \
    static void name()

#define TW_CHECK(cond)                                                                                       \
    do {                                                                                                     \
        if (!(cond))                                                                                         \
            ::tidewick::wintest::reportFailure(__FILE__, __LINE__, "TW_CHECK(" #cond ")");                   \
    } while (0)

#define TW_REQUIRE(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            ::tidewick::wintest::reportFailure(__FILE__, __LINE__, "TW_REQUIRE(" #cond ")");                 \
            throw ::tidewick::wintest::RequireFailed{};                                                      \
        }                                                                                                    \
    } while (0)

#define TW_CHECK_EQ(actual, expected)                                                                        \
    do {                                                                                                     \
        const auto& tw_a_ = (actual);                                                                        \
        const auto& tw_e_ = (expected);                                                                      \
        if (!(tw_a_ == tw_e_))                                                                               \
            ::tidewick::wintest::reportFailure(__FILE__, __LINE__,                                           \
                                               "TW_CHECK_EQ(" #actual ", " #expected "): got " +             \
                                                   ::tidewick::wintest::printable(tw_a_) + ", expected " +   \
                                                   ::tidewick::wintest::printable(tw_e_));                   \
    } while (0)

// Checks that the statement throws an exception of the type; `check` then inspects it as `e`.
#define TW_CHECK_THROWS(statement, type, check)                                                              \
    do {                                                                                                     \
        bool tw_thrown_ = false;                                                                             \
        try {                                                                                                \
            statement;                                                                                       \
        } catch (const type& e) {                                                                            \
            tw_thrown_ = true;                                                                               \
            check;                                                                                           \
        }                                                                                                    \
        if (!tw_thrown_)                                                                                     \
            ::tidewick::wintest::reportFailure(__FILE__, __LINE__, "expected " #type " from " #statement);   \
    } while (0)

#include "fuzz_support.h"

#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>

namespace tidewick::fuzz {

void startApplication(int* argc, char*** argv) {
    // Qt's own warnings (for example about a closed socket) would drown libFuzzer's output.
    QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false\n*.debug=false"));
    static QCoreApplication app(*argc, *argv);
}

void fail(const char* what) {
    std::fprintf(stderr, "fuzz property violated: %s\n", what);
    std::abort();
}

} // namespace tidewick::fuzz

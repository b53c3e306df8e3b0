#include "ui/panes/failure_text.h"

#include "core/errors.h"

namespace tidewick::panes {

using namespace Qt::StringLiterals;

QString exceptionText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return u"未知错误"_s;
    }
}

} // namespace tidewick::panes

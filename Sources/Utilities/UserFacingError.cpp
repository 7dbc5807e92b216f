#include "UserFacingError.h"

const char *UserFacingError::what() const noexcept
{
    try {
        m_what = description().toUtf8();
    } catch (...) {
        return "error";
    }
    return m_what.constData();
}

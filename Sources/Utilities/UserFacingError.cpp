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

QString UserFacingError::describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UserFacingError &userFacing) {
        return userFacing.description();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

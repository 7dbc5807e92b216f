#include "DisplaySession.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <optional>

namespace {

// Sets the session variables for one case and puts them back afterwards.
class SessionVariables
{
public:
    SessionVariables(std::optional<QByteArray> sessionType, std::optional<QByteArray> waylandDisplay)
    {
        set("XDG_SESSION_TYPE", sessionType);
        set("WAYLAND_DISPLAY", waylandDisplay);
    }
    ~SessionVariables()
    {
        for (const auto &[name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

private:
    void set(const char *name, const std::optional<QByteArray> &value)
    {
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

TEST(DisplaySession, TheSessionVariablesDecideOutsideAWaylandPlatform)
{
    struct Case
    {
        std::optional<QByteArray> sessionType;
        std::optional<QByteArray> waylandDisplay;
        bool wayland;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false},
        {QByteArray("x11"), std::nullopt, false},
        {QByteArray("tty"), QByteArray(), false},
        {QByteArray("wayland"), std::nullopt, true},
        {QByteArray("Wayland"), std::nullopt, true},
        // The compatibility layer: an X11 display inside a Wayland session.
        {QByteArray("x11"), QByteArray("wayland-0"), true},
        {std::nullopt, QByteArray("wayland-1"), true},
    };
    for (const Case &c : cases) {
        SessionVariables variables(c.sessionType, c.waylandDisplay);
        EXPECT_EQ(DisplaySession::isWaylandSession(), c.wayland)
            << "XDG_SESSION_TYPE=" << c.sessionType.value_or("(unset)").constData()
            << " WAYLAND_DISPLAY=" << c.waylandDisplay.value_or("(unset)").constData();
    }
}

} // namespace

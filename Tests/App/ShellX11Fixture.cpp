#include "ShellX11Fixture.h"

void ShellX11Fixture::SetUp()
{
    ShellFixture::SetUp();
    QString reason;
    if (!m_session.start(&reason))
        GTEST_SKIP() << reason.toStdString();
}

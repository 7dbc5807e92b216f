#pragma once

#include "Account.h"
#include "AccountProviding.h"
#include "DatabaseManager.h"
#include "FixedAccount.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <optional>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString &value, std::ostream *out)
{
    *out << '"' << value.toStdString() << '"';
}

// A fresh temporary folder per test, with helpers to sign in and out.
class StorageTest : public ::testing::Test
{
protected:
    void TearDown() override { Account::install(nullptr); }

    QString path(const QString &name = QStringLiteral("bramblewick.db")) const { return m_dir.filePath(name); }
    QDir dir() const { return QDir(m_dir.path()); }

    static void signIn(const QString &principalId) { Account::install(std::make_shared<FixedAccount>(principalId)); }
    static void signOut() { Account::install(nullptr); }

    QTemporaryDir m_dir;
};

#pragma once

#include "AdvisoryManager.h"
#include "AppModel.h"
#include "DatabaseManager.h"
#include "FakeServer.h"
#include "FakeWebSourcesService.h"
#include "HeldAnalysisService.h"
#include "JDImportController.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

class QWidget;

// Turns the main loop until no editor under `root` is still taking in a
// text (a long one goes in over several turns); false when one still is
// after the timeout.
bool editorsSettle(QWidget *root);

// A controller wired to real parts: the application state, an advisory
// manager with a held analysis service, a SQLite store in a temporary folder
// and the web-source stand-ins on 127.0.0.1.
class PrepFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An analysis with every list filled and a salary range.
    static JDAnalysis sampleAnalysis(const QString &tone = QStringLiteral("Board-level, risk-focused"));
    QUrl docUrl(const QString &path) const;
    // Builds the controller (again) with the current options.
    void makeController();
    // Imports the file and waits until the controller has its result.
    void importFileAndWait(const QString &path, JDImportController::ImportTarget target);

    ScratchFolder m_dir;
    std::unique_ptr<DatabaseManager> m_database;
    std::unique_ptr<AppModel> m_model;
    std::shared_ptr<HeldAnalysisService> m_service;
    std::unique_ptr<AdvisoryManager> m_advisory;
    std::unique_ptr<FakeServer> m_server;
    FakeWebSourcesService *m_web = nullptr;
    JDImportController::Options m_options;
    QDateTime m_now;
    std::unique_ptr<JDImportController> m_controller;
};

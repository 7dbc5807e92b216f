#pragma once

#include "JDSession.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

class AppModel;
class DatabaseManager;

// The saved-sessions sheet's list and actions: the stored preparation
// sessions of the current account, reloaded on sign-in and sign-out while the
// sheet is shown; loading one into the application state, deleting, and the
// export text. Main thread only.
class JDHistoryController : public QObject
{
    Q_OBJECT

public:
    // database none: DatabaseManager::shared().
    explicit JDHistoryController(AppModel *model, DatabaseManager *database = nullptr, QObject *parent = nullptr);

    // The sheet comes on screen: fresh state, then the list is read.
    void beginPresentation();
    void endPresentation();

    QList<JDSession> sessions() const { return m_sessions; }
    std::optional<QString> loadError() const { return m_loadError; }

    void loadSessions();
    // Makes the session the active preparation and asks the sheet to close,
    // whatever the length and shape of its texts.
    void loadSession(const JDSession &session);
    void deleteSessionById(const JDSession &session);
    // The rows at these positions of the list as it stands.
    void deleteSessions(const QSet<int> &positions);

    // Writes the session's export at path; a failure shows on the sheet's red
    // line as "Export failed: " and the reason. True when written.
    bool exportSession(const JDSession &session, const QString &path);
    static QString exportText(const JDSession &session);
    static QString exportFileName(const JDSession &session);

Q_SIGNALS:
    void sessionsChanged();
    void loadErrorChanged();
    void closeRequested();

private:
    DatabaseManager *database() const;
    void setSessions(const QList<JDSession> &sessions);
    void setLoadError(const std::optional<QString> &error);
    void forgetActiveSession(const QSet<QString> &deletedIds);

    QPointer<AppModel> m_model;
    DatabaseManager *m_database;
    bool m_isPresented = false;
    QList<JDSession> m_sessions;
    std::optional<QString> m_loadError;
};

#pragma once

#include "JDSession.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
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

    // The text that the job-description sheet shows and that loading the
    // session with this id would replace; none when loading leaves it.
    using SheetText = std::function<std::optional<QString>(const QString &sessionId)>;
    void setSheetText(SheetText sheetText) { m_sheetText = std::move(sheetText); }
    // What loading the session would throw away that nothing keeps: the
    // sheet's job description, the company intel or the compensation notes,
    // when they are not blank, differ from the session's and no saved session
    // holds them. Named as the sheet names them ("the job description"...),
    // empty when nothing would be lost.
    QStringList unsavedTextsReplacedBy(const JDSession &session) const;
    // The question asked before such a load, and its explanation.
    static QString replaceQuestion();
    static QString replaceExplanation(const QString &title, const QStringList &texts);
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

    // Whether a saved session holds the text.
    bool isSaved(const QString &text, const std::function<QString(const JDSession &)> &field) const;

    QPointer<AppModel> m_model;
    DatabaseManager *m_database;
    SheetText m_sheetText;
    bool m_isPresented = false;
    QList<JDSession> m_sessions;
    std::optional<QString> m_loadError;
};

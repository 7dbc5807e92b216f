#pragma once

#include "JDAnalysis.h"
#include "DocumentTextImport.h"
#include "JDSession.h"
#include "ReadBudget.h"
#include "WebFetchPolicy.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class AdvisoryManager;
class AppModel;
class DatabaseManager;
class DocumentReadJob;
class QNetworkAccessManager;
class UserDefaults;

// The job-description sheet's state and work, for the life of the app. The
// sheet only binds to it: each presentation starts with fresh sheet state
// (beginPresentation; the texts the user entered stay) and ends with
// endPresentation, which stops a running URL import. The analysis and the company-intelligence fetch outlive the sheet:
// they still write the application state and the store when they finish, but
// never the text, error line or flags of a later presentation. A new run of
// any kind stops the running one of that kind, and stopped work writes nothing;
// neither does an analysis whose text is no longer the active job description
// when it ends (another one was activated meanwhile).
// Main thread only.
class JDImportController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString jdText READ jdText WRITE setJdText NOTIFY jdTextChanged)
    Q_PROPERTY(QString urlInput READ urlInput WRITE setUrlInput NOTIFY urlInputChanged)
    Q_PROPERTY(QString companyName READ companyName WRITE setCompanyName NOTIFY companyNameChanged)
    Q_PROPERTY(bool isAnalyzing READ isAnalyzing NOTIFY isAnalyzingChanged)
    Q_PROPERTY(bool isFetchingIntel READ isFetchingIntel NOTIFY isFetchingIntelChanged)
    Q_PROPERTY(bool isImportingUrl READ isImportingUrl NOTIFY isImportingUrlChanged)
    Q_PROPERTY(bool isImportingJdFile READ isImportingJdFile NOTIFY isImportingFileChanged)
    Q_PROPERTY(bool isImportingResumeFile READ isImportingResumeFile NOTIFY isImportingFileChanged)
    Q_PROPERTY(std::optional<QString> importError READ importError NOTIFY importErrorChanged)

public:
    struct Options
    {
        // The store; none: DatabaseManager::shared().
        DatabaseManager *database = nullptr;
        // The network session; none: the main thread's shared one.
        QNetworkAccessManager *network = nullptr;
        // Empty: from KELVRIN_NEWS_RSS_URL / KELVRIN_SEC_SEARCH_URL or the public hosts.
        QUrl newsBaseUrl;
        QUrl secSearchBaseUrl;
        WebFetchPolicy policy;
        // The current time; none: the system clock.
        std::function<QDateTime()> clock;
        // The limits of each document read, its deadline running from the
        // call; none: ReadBudget's defaults.
        std::function<ReadBudget()> readBudget;
        // Where the sheet's texts are kept between runs; none: UserDefaults::standard().
        UserDefaults *defaults = nullptr;
    };

    enum class ImportTarget {
        jobDescription,
        resume,
    };

    JDImportController(AppModel *model, AdvisoryManager *advisoryManager, Options options, QObject *parent = nullptr);
    JDImportController(AppModel *model, AdvisoryManager *advisoryManager, QObject *parent = nullptr);
    ~JDImportController() override;

    AppModel *model() const;
    AdvisoryManager *advisoryManager() const;
    DatabaseManager *database() const;

    // A presentation of the sheet begins: fresh sheet state (its flags, error
    // line and address), the active session from the application state, and
    // the job description in use unless the editor still holds the user's
    // text; the company name stays as the user left it.
    void beginPresentation();
    // The sheet closed: its URL import stops; later writes skip its state.
    void endPresentation();
    bool isPresented() const { return m_isPresented; }

    QString jdText() const { return m_jdText; }
    void setJdText(const QString &text);
    QString urlInput() const { return m_urlInput; }
    void setUrlInput(const QString &text);
    QString companyName() const { return m_companyName; }
    void setCompanyName(const QString &text);
    bool isAnalyzing() const { return m_isAnalyzing; }
    bool isFetchingIntel() const { return m_isFetchingIntel; }
    bool isImportingUrl() const { return m_isImportingUrl; }
    // A file is being read for that target.
    bool isImportingFile(ImportTarget target) const { return !m_fileJobs[index(target)].isNull(); }
    bool isImportingJdFile() const { return isImportingFile(ImportTarget::jobDescription); }
    bool isImportingResumeFile() const { return isImportingFile(ImportTarget::resume); }
    std::optional<QString> importError() const { return m_importError; }
    QString persistedJDText() const { return m_persistedJDText; }
    // The editor's text when loading the saved session with this id would
    // replace it (the sheet takes in every other session's text); none when
    // the load leaves it as it is.
    std::optional<QString> textReplacedByLoading(const QString &sessionId) const;
    std::optional<QString> lastSyncedSessionId() const { return m_lastSyncedSessionId; }

    bool canAnalyze() const;
    bool canFetchIntel() const;
    bool canActivate() const;

    // "Analyze with AI": analyses the editor's text as it is now.
    void analyzeJD();
    // "Fetch Intel": news, profile lines and SEC filings for the company.
    void fetchCompanyIntel();
    // "Import" of the URL alert, with the address in urlInput.
    void importFromUrl();
    // "From Email": the clipboard's text (none when it holds no text). The
    // body left once the header block and the signature are cut is refused,
    // with emailFailureText, when an editor could not take it (EditorTextShape).
    void importEmail(const std::optional<QString> &clipboardText);
    // A file picked for the job description or the resume. The file is read
    // in a reader process; a newer file import for the same target or the end
    // of the presentation stops it. The two targets' reads run side by side.
    void importFile(const QString &path, ImportTarget target);
    // The file picker itself failed.
    void reportImporterFailure(ImportTarget target, const QString &description);
    // The one limit of text from any way in (files, pages, pastes), in UTF-16 units.
    qsizetype maxTextChars() const;
    // A paste or a drop into an editor was refused for passing a limit of
    // that length or of EditorTextShape: the error line says so.
    void reportTextRefused(ReadBudget::Stop why);
    // "Activate S-Tier Prep"; asks the sheet to close.
    void activate();
    // "Clear All".
    void clearAll();
    // Stores the editor's text as a new session unless the active one holds it.
    void saveSessionToDatabase();

    static QString invalidUrlMessage();
    static QString noTextMessage();
    static QString scannedPdfMessage();
    // Said when a picked document has no text: the target keeps what it held.
    static QString emptyDocumentMessage(ImportTarget target);
    // The same for a web page without text (a shell that scripts fill in).
    static QString emptyPageMessage(ImportTarget target);
    // Said with the report when some of its sources gave nothing in time.
    static QString intelIncompleteMessage(const QStringList &missingSources);
    // Said with the report when news titles had to be left out: each one an
    // editor could not take (EditorTextShape), or past the report's room.
    static QString titlesLeftOutMessage(int count);

Q_SIGNALS:
    void jdTextChanged();
    void urlInputChanged();
    void companyNameChanged();
    void isAnalyzingChanged();
    void isFetchingIntelChanged();
    void isImportingUrlChanged();
    void isImportingFileChanged();
    void importErrorChanged();
    void closeRequested();
    // A run finished and wrote (or reported) its result; stopped runs emit nothing.
    void analysisFinished();
    void intelFinished();
    void urlImportFinished();
    void fileImportFinished();

private:
    // The application's job description and the session that holds it.
    struct ActiveJobDescription
    {
        QString text;
        std::optional<QString> sessionId;
    };

    ActiveJobDescription activeJobDescription() const;
    // Whether an analysis of `analysedText`, started while `atStart` was
    // active, still concerns the active job description: nothing else was
    // activated since, or the analysed text itself was.
    bool isStillActive(const QString &analysedText, const ActiveJobDescription &atStart) const;
    QCoro::Task<void> runAnalysis(quint64 run, quint64 presentation, QString text, ActiveJobDescription atStart);
    QCoro::Task<void> runIntel(quint64 run, quint64 presentation, QString company, bool isSecurityRole,
                               QString jdTextAtStart, QPointer<QObject> scope);
    QCoro::Task<void> runUrlImport(quint64 run, QUrl url, QPointer<QObject> scope);
    void finishUrlImport(quint64 run, const DocumentTextImport::FileText &read);
    void finishFileImport(quint64 run, ImportTarget target, const DocumentTextImport::FileText &file);
    void stopFileImport(ImportTarget target);
    static int index(ImportTarget target) { return target == ImportTarget::jobDescription ? 0 : 1; }
    ReadBudget readBudget() const;
    // The lines for the texts left out of the editors (EditorTextShape).
    QStringList applyAnalysis(const JDAnalysis &analysis);
    void storeAnalysedSession(const QString &analysedText);
    JDSession sessionFromState(const QString &trimmedText) const;
    bool saveSession(const JDSession &session, const QString &trimmedText);
    void activeSessionChanged();
    bool isCurrent(quint64 presentation) const;
    QNetworkAccessManager *network() const;
    QDateTime now() const;

    void setIsAnalyzing(bool value);
    void setIsFetchingIntel(bool value);
    void setIsImportingUrl(bool value);
    void setImportError(const std::optional<QString> &value);
    void storeDraft(const QString &key, const QString &text);
    UserDefaults &defaults() const;

    QPointer<AppModel> m_model;
    QPointer<AdvisoryManager> m_advisoryManager;
    Options m_options;

    bool m_isPresented = false;
    quint64 m_presentation = 0;
    QString m_jdText;
    QString m_urlInput;
    QString m_companyName;
    bool m_isAnalyzing = false;
    bool m_isFetchingIntel = false;
    bool m_isImportingUrl = false;
    std::optional<QString> m_importError;
    QString m_persistedJDText;
    std::optional<QString> m_lastSyncedSessionId;

    // The run counters: a run whose number is no longer current was stopped.
    quint64 m_analysisRun = 0;
    quint64 m_intelRun = 0;
    quint64 m_urlRun = 0;
    quint64 m_fileRun[2] = {0, 0};
    // Deleting a scope aborts the requests of its run.
    QPointer<QObject> m_intelScope;
    QPointer<QObject> m_urlScope;
    // One read per target.
    QPointer<DocumentReadJob> m_fileJobs[2];
};

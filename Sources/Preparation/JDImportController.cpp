#include "JDImportController.h"

#include "AdvisoryManager.h"
#include "AnalysisSummary.h"
#include "AppModel.h"
#include "CompanyIntelReport.h"
#include "DatabaseManager.h"
#include "DocumentReadJob.h"
#include "DocumentTextImport.h"
#include "EditorTextShape.h"
#include "EmailBodyExtractor.h"
#include "KelvrinLogger.h"
#include "NetworkSession.h"
#include "RssFeedParser.h"
#include "SecSearchResult.h"
#include "TextPrefix.h"
#include "TextTrim.h"
#include "UserDefaults.h"
#include "UserFacingError.h"
#include "WebSources.h"

#include <QCoroFuture>
#include <QNetworkRequest>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

namespace {

// The sheet's own texts in the user defaults: its job description (a long
// text, kept apart from the small settings) and the company name.
const QString kDraftKey = QStringLiteral("jobDescriptionDraft");
const QString kCompanyNameKey = QStringLiteral("companyNameDraft");

std::optional<QString> analysisJson(const std::optional<JDAnalysis> &analysis)
{
    if (!analysis)
        return std::nullopt;
    try {
        const nlohmann::json json = *analysis;
        return QString::fromStdString(json.dump());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<QString> noneWhenEmpty(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

struct NewsSection
{
    QString text;
    // Titles among the first five that no editor could take, or that would
    // pass the report's room: left out, and said so.
    int titlesLeftOut = 0;
};

// The news section of one feed, within `room` characters. Feeds and search
// answers come from outside: they are read on a worker, never on the main
// thread. A title is checked on its own, so that one over-long title costs
// only itself, never the query's other news.
NewsSection newsSectionOf(const QString &query, const QByteArray &feed, qsizetype room)
{
    NewsSection section;
    QList<RssFeedParser::Item> shown;
    const QList<RssFeedParser::Item> items = RssFeedParser::parse(feed);
    // The heading, and a line end and "- " for each title.
    qsizetype used = CompanyIntelReport::newsSection(query, {RssFeedParser::Item{}}).size();
    for (qsizetype i = 0; i < items.size() && i < CompanyIntelReport::maxNewsTitles; ++i) {
        const QString &title = items.at(i).title;
        if (used + title.size() > room || EditorTextShape::check(title, room) != ReadBudget::Stop::none) {
            ++section.titlesLeftOut;
            continue;
        }
        used += title.size() + 3;
        shown << items.at(i);
    }
    section.text = CompanyIntelReport::newsSection(query, shown);
    return section;
}

} // namespace

JDImportController::JDImportController(AppModel *model, AdvisoryManager *advisoryManager, Options options,
                                       QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_advisoryManager(advisoryManager)
    , m_options(std::move(options))
{
    if (m_options.newsBaseUrl.isEmpty())
        m_options.newsBaseUrl = WebSources::newsBaseUrl();
    if (m_options.secSearchBaseUrl.isEmpty())
        m_options.secSearchBaseUrl = WebSources::secSearchBaseUrl();
    if (m_model)
        connect(m_model, &AppModel::activeJDSessionIdChanged, this, &JDImportController::activeSessionChanged);
    // What the sheet held when the app last ended (a relaunch included) is
    // the user's work: the sheet opens with it again.
    m_jdText = defaults().string(kDraftKey).value_or(QString());
    m_companyName = defaults().string(kCompanyNameKey).value_or(QString());
}

JDImportController::JDImportController(AppModel *model, AdvisoryManager *advisoryManager, QObject *parent)
    : JDImportController(model, advisoryManager, Options{}, parent)
{
}

JDImportController::~JDImportController()
{
    // Aborting the requests resumes their runs at once: they must find
    // themselves stopped, not write from a half-destroyed controller.
    ++m_analysisRun;
    ++m_intelRun;
    ++m_urlRun;
    delete m_intelScope;
    delete m_urlScope;
    stopFileImport(ImportTarget::jobDescription);
    stopFileImport(ImportTarget::resume);
}

AppModel *JDImportController::model() const
{
    return m_model;
}

AdvisoryManager *JDImportController::advisoryManager() const
{
    return m_advisoryManager;
}

DatabaseManager *JDImportController::database() const
{
    return m_options.database ? m_options.database : &DatabaseManager::shared();
}

QNetworkAccessManager *JDImportController::network() const
{
    return m_options.network ? m_options.network : NetworkSession::shared();
}

ReadBudget JDImportController::readBudget() const
{
    return m_options.readBudget ? m_options.readBudget() : ReadBudget();
}

QDateTime JDImportController::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTimeUtc();
}

QString JDImportController::invalidUrlMessage()
{
    return QStringLiteral("Invalid URL. Only HTTPS is supported for security.");
}

QString JDImportController::noTextMessage()
{
    return QStringLiteral("Unable to extract text. The page might be empty or require authentication.");
}

QString JDImportController::scannedPdfMessage()
{
    return QStringLiteral("Selected PDF appears to be a scanned image. OCR is not supported in v1.1.0.");
}

QString JDImportController::emptyDocumentMessage(ImportTarget target)
{
    return target == ImportTarget::jobDescription
        ? QStringLiteral("The selected file has no text, so the job description was left as it was.")
        : QStringLiteral("The resume file has no text, so the resume was left as it was.");
}

QString JDImportController::emptyPageMessage(ImportTarget target)
{
    return target == ImportTarget::jobDescription
        ? QStringLiteral("The selected page has no text to read, so the job description was left as it was.")
        : QStringLiteral("The resume page has no text to read, so the resume was left as it was.");
}

QString JDImportController::intelIncompleteMessage(const QStringList &missingSources)
{
    return QStringLiteral("Some sources gave nothing in time and are left out: %1.")
        .arg(missingSources.join(QStringLiteral(", ")));
}

QString JDImportController::titlesLeftOutMessage(int count)
{
    if (count == 1)
        return QStringLiteral("1 news title was too long to show and is left out.");
    return QStringLiteral("%1 news titles were too long to show and are left out.").arg(count);
}

bool JDImportController::isCurrent(quint64 presentation) const
{
    return m_isPresented && presentation == m_presentation;
}

// Presentations

void JDImportController::beginPresentation()
{
    ++m_presentation;
    m_isPresented = true;
    setUrlInput(QString());
    setIsAnalyzing(false);
    setIsFetchingIntel(false);
    setIsImportingUrl(false);
    setImportError(std::nullopt);
    const QString jobDescription = m_model ? m_model->jobDescription() : QString();
    const std::optional<QString> active = m_model ? m_model->activeJDSessionId() : std::nullopt;
    // The texts the user typed, pasted or imported (the job description and
    // the company name) are the user's work: a sheet closed by Escape, Close
    // or the panic hide opens with them again, until the user clears them.
    // An empty editor, or a session opened from the history since, shows the
    // job description in use.
    if (m_jdText.isEmpty() || active != m_lastSyncedSessionId)
        setJdText(jobDescription);
    m_persistedJDText = active ? jobDescription : QString();
    m_lastSyncedSessionId = active;
}

void JDImportController::endPresentation()
{
    if (!m_isPresented)
        return;
    m_isPresented = false;
    ++m_presentation;
    ++m_urlRun;
    delete m_urlScope;
    setIsImportingUrl(false);
    stopFileImport(ImportTarget::jobDescription);
    stopFileImport(ImportTarget::resume);
}

void JDImportController::activeSessionChanged()
{
    if (!m_isPresented || !m_model)
        return;
    const std::optional<QString> id = m_model->activeJDSessionId();
    if (id && (!m_lastSyncedSessionId || *id != *m_lastSyncedSessionId)) {
        setJdText(m_model->jobDescription());
        m_persistedJDText = m_model->jobDescription();
    }
    m_lastSyncedSessionId = id;
}

std::optional<QString> JDImportController::textReplacedByLoading(const QString &sessionId) const
{
    // As activeSessionChanged() takes a loaded session in.
    if (!m_isPresented || (m_lastSyncedSessionId && *m_lastSyncedSessionId == sessionId))
        return std::nullopt;
    return m_jdText;
}

// Sheet state

void JDImportController::setJdText(const QString &text)
{
    if (m_jdText == text)
        return;
    m_jdText = text;
    storeDraft(kDraftKey, m_jdText);
    Q_EMIT jdTextChanged();
}

void JDImportController::setUrlInput(const QString &text)
{
    if (m_urlInput == text)
        return;
    m_urlInput = text;
    Q_EMIT urlInputChanged();
}

void JDImportController::setCompanyName(const QString &text)
{
    if (m_companyName == text)
        return;
    m_companyName = text;
    storeDraft(kCompanyNameKey, m_companyName);
    Q_EMIT companyNameChanged();
}

void JDImportController::storeDraft(const QString &key, const QString &text)
{
    // Written as it changes (a long text on the store's own thread), so that
    // a relaunch, a quit or a crash finds it as the user left it.
    if (text.isEmpty())
        defaults().remove(key);
    else
        defaults().setValue(key, text);
}

UserDefaults &JDImportController::defaults() const
{
    return m_options.defaults ? *m_options.defaults : UserDefaults::standard();
}

void JDImportController::setIsAnalyzing(bool value)
{
    if (m_isAnalyzing == value)
        return;
    m_isAnalyzing = value;
    Q_EMIT isAnalyzingChanged();
}

void JDImportController::setIsFetchingIntel(bool value)
{
    if (m_isFetchingIntel == value)
        return;
    m_isFetchingIntel = value;
    Q_EMIT isFetchingIntelChanged();
}

void JDImportController::setIsImportingUrl(bool value)
{
    if (m_isImportingUrl == value)
        return;
    m_isImportingUrl = value;
    Q_EMIT isImportingUrlChanged();
}

void JDImportController::setImportError(const std::optional<QString> &value)
{
    if (m_importError == value)
        return;
    m_importError = value;
    Q_EMIT importErrorChanged();
}

bool JDImportController::canAnalyze() const
{
    return !m_jdText.isEmpty() && !m_isAnalyzing;
}

bool JDImportController::canFetchIntel() const
{
    return !TextTrim::isBlank(m_companyName) && !m_isFetchingIntel;
}

bool JDImportController::canActivate() const
{
    return !TextTrim::isBlank(m_jdText);
}

// Analysis

void JDImportController::analyzeJD()
{
    const quint64 run = ++m_analysisRun; // stops the running analysis
    setIsAnalyzing(true);
    setImportError(std::nullopt);
    if (m_model)
        m_model->setIsAnalyzingJD(true);
    runAnalysis(run, m_presentation, m_jdText, activeJobDescription());
}

JDImportController::ActiveJobDescription JDImportController::activeJobDescription() const
{
    if (!m_model)
        return {};
    return {m_model->jobDescription(), m_model->activeJDSessionId()};
}

bool JDImportController::isStillActive(const QString &analysedText, const ActiveJobDescription &atStart) const
{
    const ActiveJobDescription now = activeJobDescription();
    if (now.text == atStart.text && now.sessionId == atStart.sessionId)
        return true;
    // Activating the analysed text itself (or its saved session) keeps it.
    return TextTrim::whitespaceAndNewlines(now.text) == TextTrim::whitespaceAndNewlines(analysedText);
}

QCoro::Task<void> JDImportController::runAnalysis(quint64 run, quint64 presentation, QString text,
                                                  ActiveJobDescription atStart)
{
    QPointer<JDImportController> self(this);
    QPointer<AdvisoryManager> advisory = m_advisoryManager;
    std::optional<JDAnalysis> analysis;
    std::exception_ptr error;
    try {
        if (!advisory)
            throw std::runtime_error("The advice service is not available.");
        JDAnalysis result = co_await advisory->analyzeJDStructured(text);
        analysis = std::move(result);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self || run != m_analysisRun)
        co_return; // stopped: nothing is written, failures included
    if (analysis) {
        // Another job description activated meanwhile keeps its own
        // analysis, advice and session.
        if (isStillActive(text, atStart)) {
            const QStringList leftOut = applyAnalysis(*analysis);
            storeAnalysedSession(text);
            if (!leftOut.isEmpty() && isCurrent(presentation))
                setImportError(leftOut.join(QLatin1Char(' ')));
        }
    } else if (isCurrent(presentation)) {
        setImportError(QStringLiteral("Analysis failed: ") + UserFacingError::describe(error));
    }
    if (isCurrent(presentation))
        setIsAnalyzing(false);
    if (m_model)
        m_model->setIsAnalyzingJD(false);
    Q_EMIT analysisFinished();
}

QStringList JDImportController::applyAnalysis(const JDAnalysis &analysis)
{
    QStringList leftOut;
    if (!m_model)
        return leftOut;
    m_model->setJdAnalysis(analysis);
    // These texts come from the server and go into the sheet's editors: held
    // to the same limits as a document, a text no editor could take is left
    // out, and said so, rather than holding the main thread.
    const auto fitsEditor = [this, &leftOut](const QString &text, const QString &name) {
        const ReadBudget::Stop why = EditorTextShape::check(text, maxTextChars());
        if (why == ReadBudget::Stop::none)
            return true;
        leftOut << ReadBudget::ledBy(readBudget().failureText(why),
                                     QStringLiteral("The analysis's %1 was left out:").arg(name));
        return false;
    };
    if (fitsEditor(analysis.companyIntel, QStringLiteral("company intel")))
        m_model->setCompanyIntel(analysis.companyIntel);
    if (analysis.compensationIntel.salaryRange) {
        const QString compensation = AnalysisSummary::compensationText(analysis.compensationIntel);
        if (fitsEditor(compensation, QStringLiteral("compensation summary")))
            m_model->setCompensationIntel(compensation);
    }
    m_model->generateSalaryGuidance();
    m_model->generateResumeMatches();
    m_model->showAdvisoryNotice(AnalysisSummary::text(analysis), AdvisoryNotice::result);
    return leftOut;
}

JDSession JDImportController::sessionFromState(const QString &trimmedText) const
{
    JDSession session;
    session.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    session.title = TextPrefix::characters(TextPrefix::firstLine(trimmedText), 60);
    session.rawJobDescription = trimmedText;
    if (m_model) {
        session.companyIntel = noneWhenEmpty(m_model->companyIntel());
        session.compensationIntel = noneWhenEmpty(m_model->compensationIntel());
        session.analysisJSON = analysisJson(m_model->jdAnalysis());
    }
    session.createdAt = now();
    session.updatedAt = session.createdAt;
    return session;
}

bool JDImportController::saveSession(const JDSession &session, const QString &trimmedText)
{
    try {
        database()->saveJDSession(session);
    } catch (...) {
        qCWarning(KelvrinLogger::app, "Failed to save JD session: %s",
                  qUtf8Printable(UserFacingError::describe(std::current_exception())));
        return false;
    }
    // The sheet's bookkeeping first, so that its reaction to the new active
    // id knows the editor already holds this session's text.
    m_lastSyncedSessionId = session.id;
    m_persistedJDText = trimmedText;
    if (m_model)
        m_model->setActiveJDSessionId(session.id);
    return true;
}

void JDImportController::storeAnalysedSession(const QString &analysedText)
{
    const QString trimmed = TextTrim::whitespaceAndNewlines(analysedText);
    if (trimmed.isEmpty())
        return;
    JDSession session = sessionFromState(trimmed);
    // When the active session holds the analysed text, it takes the new
    // analysis itself, so the analysis is kept without a second row.
    const std::optional<QString> active = m_model ? m_model->activeJDSessionId() : std::nullopt;
    if (active) {
        try {
            for (const JDSession &stored : database()->loadJDSessions()) {
                if (stored.id == *active && stored.rawJobDescription == trimmed) {
                    session.id = stored.id;
                    session.title = stored.title;
                    session.createdAt = stored.createdAt;
                    break;
                }
            }
        } catch (...) {
            qCWarning(KelvrinLogger::app, "Failed to save JD session: %s",
                      qUtf8Printable(UserFacingError::describe(std::current_exception())));
            return;
        }
    }
    saveSession(session, trimmed);
}

void JDImportController::saveSessionToDatabase()
{
    const QString trimmed = TextTrim::whitespaceAndNewlines(m_jdText);
    if (trimmed.isEmpty())
        return;
    if (m_model && m_model->activeJDSessionId() && trimmed == m_persistedJDText)
        return;
    saveSession(sessionFromState(trimmed), trimmed);
}

void JDImportController::activate()
{
    if (m_model) {
        m_model->setJobDescription(m_jdText);
        m_model->setIsInterviewMode(true);
        const QString advice = m_model->advisoryText();
        if (advice.isEmpty() || advice.contains(QLatin1String("Processing")))
            m_model->setAdvisoryText(QString());
    }
    saveSessionToDatabase();
    Q_EMIT closeRequested();
}

void JDImportController::clearAll()
{
    setJdText(QString());
    if (m_model) {
        m_model->setCompanyIntel(QString());
        m_model->setCompensationIntel(QString());
        m_model->setResumeContent(QString());
        m_model->setJdAnalysis(std::nullopt);
        m_model->setSalaryGuidance(std::nullopt);
        m_model->setActiveJDSessionId(std::nullopt);
    }
    m_persistedJDText.clear();
}

// Company intelligence

void JDImportController::fetchCompanyIntel()
{
    const QString company = TextTrim::whitespaceAndNewlines(m_companyName);
    if (company.isEmpty())
        return;
    const quint64 run = ++m_intelRun; // stops the running fetch
    delete m_intelScope;
    m_intelScope = new QObject(this);
    setIsFetchingIntel(true);
    setImportError(std::nullopt);
    const QString jobDescription = m_model ? m_model->jobDescription() : QString();
    const bool isSecurity = AppModel::readsAsSecurityRole(m_jdText + QLatin1Char(' ') + jobDescription);
    runIntel(run, m_presentation, company, isSecurity, m_jdText, m_intelScope);
}

QCoro::Task<void> JDImportController::runIntel(quint64 run, quint64 presentation, QString company,
                                               bool isSecurityRole, QString jdTextAtStart, QPointer<QObject> scope)
{
    QPointer<JDImportController> self(this);
    // The searches run side by side under one deadline: a source that
    // trickles its answer costs the fetch that deadline, not minutes.
    HttpFetchLimits limits = m_options.policy.feedLimits();
    limits.totalTimeout = std::min(limits.totalTimeout, m_options.policy.intelDeadline);
    QStringList missing;

    struct Search
    {
        QString query;
        QCoro::Task<HttpResponse> response;
    };
    std::vector<Search> searches;
    for (const QString &query : CompanyIntelReport::queries(company, isSecurityRole)) {
        const QUrl url = WebSources::newsSearchUrl(m_options.newsBaseUrl, query);
        if (!url.isValid() || !m_options.policy.isAllowed(url))
            continue;
        searches.push_back({query, HttpCall::fetch(network(), QNetworkRequest(url), limits, scope.data())});
    }
    std::optional<QCoro::Task<HttpResponse>> secSearch;
    if (isSecurityRole) {
        const QUrl url = WebSources::secSearchUrl(m_options.secSearchBaseUrl, company, now().toUTC().date());
        if (url.isValid() && m_options.policy.isAllowed(url))
            secSearch.emplace(HttpCall::fetch(network(), QNetworkRequest(url), limits, scope.data()));
    }

    QStringList newsSections;
    // The report goes into an editor: its news stay within the text limit.
    qsizetype newsRoom = readBudget().maxTextChars();
    int newsMissing = 0;
    int titlesLeftOut = 0;
    for (Search &search : searches) {
        const HttpResponse response = co_await search.response;
        if (!self || run != m_intelRun)
            co_return;
        if (!response.isHttp) {
            ++newsMissing;
            continue;
        }
        QFuture<NewsSection> reading = QtConcurrent::run(&newsSectionOf, search.query, response.body, newsRoom);
        const NewsSection section = co_await reading;
        if (!self || run != m_intelRun)
            co_return;
        titlesLeftOut += section.titlesLeftOut;
        newsRoom -= section.text.size();
        if (!section.text.isEmpty())
            newsSections << section.text;
    }
    if (newsMissing > 0)
        missing << QStringLiteral("news (%1 of %2 searches)").arg(newsMissing).arg(searches.size());

    // The editor as it is now, or as it was when the sheet closed.
    const QString jobText = isCurrent(presentation) ? m_jdText : jdTextAtStart;
    const QStringList profile = CompanyIntelReport::profileLines(jobText, isSecurityRole);

    std::optional<qint64> filings;
    if (secSearch) {
        const HttpResponse response = co_await *secSearch;
        if (!self || run != m_intelRun)
            co_return;
        if (!response.isHttp) {
            missing << QStringLiteral("SEC filings");
        } else {
            QFuture<std::optional<qint64>> counting =
                QtConcurrent::run(&SecSearchResult::filingCount, response.isHttp, response.status, response.body);
            filings = co_await counting;
            if (!self || run != m_intelRun)
                co_return;
        }
    }

    if (m_model)
        m_model->setCompanyIntel(CompanyIntelReport::report(isSecurityRole, profile, newsSections, filings));
    if (isCurrent(presentation)) {
        setIsFetchingIntel(false);
        QStringList incomplete;
        if (!missing.isEmpty())
            incomplete << intelIncompleteMessage(missing);
        if (titlesLeftOut > 0)
            incomplete << titlesLeftOutMessage(titlesLeftOut);
        if (!incomplete.isEmpty())
            setImportError(incomplete.join(QLatin1Char(' ')));
    }
    delete m_intelScope;
    Q_EMIT intelFinished();
}

// Imports

void JDImportController::importFromUrl()
{
    setImportError(std::nullopt);
    ++m_urlRun; // stops the running import
    delete m_urlScope;
    setIsImportingUrl(false);

    const QString text = m_urlInput;
    // Blanks around the address are refused rather than guessed away.
    const bool hasOuterBlanks = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
    const QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    const bool acceptable = !hasOuterBlanks && url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("https") || m_options.policy.isAllowed(url));
    if (!acceptable) {
        setImportError(invalidUrlMessage());
        Q_EMIT urlImportFinished();
        return;
    }
    m_urlScope = new QObject(this);
    setIsImportingUrl(true);
    runUrlImport(m_urlRun, url, m_urlScope);
}

QCoro::Task<void> JDImportController::runUrlImport(quint64 run, QUrl url, QPointer<QObject> scope)
{
    QPointer<JDImportController> self(this);
    const HttpResponse response =
        co_await HttpCall::fetch(network(), QNetworkRequest(url), m_options.policy.documentLimits(), scope.data());
    if (!self || run != m_urlRun)
        co_return; // stopped, or the sheet closed
    if (response.isHttp && response.status >= 200 && response.status <= 299) {
        // The page is read in a reader process; the import goes on until it answers.
        auto *job = new DocumentReadJob(
            DocumentReadRequest::download(response.body, url, QString::fromLatin1(response.contentType)),
            readBudget(), scope.data());
        connect(job, &DocumentReadJob::finished, this,
                [this, run](const DocumentTextImport::FileText &read) { finishUrlImport(run, read); });
        co_return;
    }
    delete m_urlScope;
    setIsImportingUrl(false);
    if (!response.isHttp)
        setImportError(QStringLiteral("URL import failed: ") + response.transportError);
    else
        setImportError(QStringLiteral("URL import failed: HTTP %1").arg(response.status));
    Q_EMIT urlImportFinished();
}

void JDImportController::finishUrlImport(quint64 run, const DocumentTextImport::FileText &read)
{
    if (run != m_urlRun)
        return;
    // Deleted later: the job is still reporting.
    if (m_urlScope)
        m_urlScope->deleteLater();
    m_urlScope = nullptr;
    setIsImportingUrl(false);
    if (read.text && !read.text->isEmpty()) {
        setJdText(*read.text);
        setImportError(std::nullopt);
    } else if (!read.readerError.isEmpty()) {
        setImportError(read.readerError);
    } else {
        setImportError(noTextMessage());
    }
    Q_EMIT urlImportFinished();
}

void JDImportController::importEmail(const std::optional<QString> &clipboardText)
{
    // The body is held to the limits of any import once its header block and
    // signature are gone: what is cut never counts against it.
    const EmailBodyExtractor::Result result = EmailBodyExtractor::extract(clipboardText);
    if (!result.body) {
        setImportError(result.error);
        return;
    }
    const ReadBudget::Stop why = EditorTextShape::check(*result.body, maxTextChars());
    if (why != ReadBudget::Stop::none) {
        // Set anew, so that the same refusal twice shows twice.
        setImportError(std::nullopt);
        setImportError(readBudget().emailFailureText(why));
        return;
    }
    setJdText(*result.body);
    setImportError(std::nullopt);
}

void JDImportController::importFile(const QString &path, ImportTarget target)
{
    setImportError(std::nullopt);
    stopFileImport(target);
    const quint64 run = m_fileRun[index(target)];
    auto *job = new DocumentReadJob(DocumentReadRequest::file(path), readBudget(), this);
    m_fileJobs[index(target)] = job;
    connect(job, &DocumentReadJob::finished, this, [this, run, target](const DocumentTextImport::FileText &file) {
        finishFileImport(run, target, file);
    });
    Q_EMIT isImportingFileChanged();
}

void JDImportController::stopFileImport(ImportTarget target)
{
    ++m_fileRun[index(target)];
    QPointer<DocumentReadJob> &job = m_fileJobs[index(target)];
    if (!job)
        return;
    job->cancel();
    job->deleteLater();
    job = nullptr;
    Q_EMIT isImportingFileChanged();
}

void JDImportController::finishFileImport(quint64 run, ImportTarget target, const DocumentTextImport::FileText &file)
{
    if (run != m_fileRun[index(target)])
        return;
    QPointer<DocumentReadJob> &job = m_fileJobs[index(target)];
    if (job)
        job->deleteLater();
    job = nullptr;
    Q_EMIT isImportingFileChanged();
    if ((file.text && file.text->trimmed().isEmpty()) || (!file.text && file.isWebPage && file.readerError.isEmpty())) {
        // An empty document never takes the place of what the editor holds.
        // A page may be a mere shell that scripts fill in a browser.
        setImportError(file.isWebPage ? emptyPageMessage(target) : emptyDocumentMessage(target));
    } else if (file.text) {
        if (target == ImportTarget::jobDescription)
            setJdText(*file.text);
        else if (m_model)
            m_model->setResumeContent(*file.text);
    } else if (!file.readerError.isEmpty()) {
        setImportError(file.readerError);
    } else if (file.isScannedPdf) {
        setImportError(scannedPdfMessage());
    } else if (target == ImportTarget::jobDescription) {
        setImportError(QStringLiteral("Unable to read the selected file."));
    } else {
        setImportError(QStringLiteral("Unable to read resume file."));
    }
    Q_EMIT fileImportFinished();
}

qsizetype JDImportController::maxTextChars() const
{
    return readBudget().maxTextChars();
}

void JDImportController::reportTextRefused(ReadBudget::Stop why)
{
    // Set anew, so that the same refusal twice shows twice.
    setImportError(std::nullopt);
    setImportError(readBudget().pasteFailureText(why));
}

void JDImportController::reportImporterFailure(ImportTarget target, const QString &description)
{
    setImportError(std::nullopt);
    setImportError((target == ImportTarget::jobDescription ? QStringLiteral("File import failed: ")
                                                           : QStringLiteral("Resume import failed: "))
                   + description);
}

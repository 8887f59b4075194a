#include "app/AppState.h"

#include "app/Clipboard.h"
#include "app/CompletionNotifier.h"
#include "app/ContinuousClockTimer.h"
#include "app/QuickDrop.h"
#include "app/ShortTime.h"
#include "core/AppDirectories.h"
#include "core/StoreWriter.h"
#include "pipeline/RestoreFailure.h"
#include "pipeline/WatchPipeline.h"
#include "platform/fs/FileSystem.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMetaObject>
#include <QPromise>

#include <algorithm>

namespace velmora {

namespace {

const QString kDropHint = QStringLiteral("Drop PNG, JPEG, WebP, HEIC or TIFF images.");

QFuture<void> finishedFuture()
{
    return QtFuture::makeReadyFuture();
}

} // namespace

AppState &AppState::shared()
{
    static AppState *instance = [] {
        auto *state = new AppState(
            Options {.dataDirectory = AppDirectories::dataDirectory()}, QCoreApplication::instance());
        // A change made just before "Quit Velmora" reaches the disk before the process ends.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, state, &AppState::flush);
        return state;
    }();
    return *instance;
}

AppState::AppState(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_configStore(QStringLiteral("config.json"), m_options.dataDirectory, fileSystem())
    , m_statsStore(QStringLiteral("stats.json"), m_options.dataDirectory, fileSystem())
    , m_activityStore(QStringLiteral("activity.json"), m_options.dataDirectory, fileSystem())
    , m_resumeTimer(new ContinuousClockTimer(this))
    , m_processor(std::make_unique<FileProcessor>(m_options.trash, fileSystem()))
    , m_quickDrop(std::make_unique<QuickDrop>(
          *m_processor, [this](const ProcessingOutcome &outcome) { handle(outcome); }))
{
    m_config = m_configStore.load().value_or(AppConfig {});
    m_stats = m_statsStore.load().value_or(Stats {});
    m_activity = m_activityStore.load().value_or(QList<ActivityRecord> {});
    m_statusText = statusText();
    connect(m_resumeTimer, &ContinuousClockTimer::timeout, this, &AppState::resume);
    connect(m_quickDrop.get(), &QuickDrop::isRunningChanged, this, &AppState::isCompressingDropChanged);
    connect(
        m_quickDrop.get(), &QuickDrop::finished, this, [this](const Notice &summary) { setNotice(summary); });
}

AppState::~AppState()
{
    // No outcome callback runs after this; the processor then finishes its current file.
    m_pipeline.reset();
    flush();
}

void AppState::flush()
{
    StoreWriter::shared().flush();
}

QDateTime AppState::now() const
{
    return m_options.now ? m_options.now() : QDateTime::currentDateTime();
}

bool AppState::isCompressingDrop() const
{
    return m_quickDrop->isRunning();
}

fs::FileSystem &AppState::fileSystem() const
{
    return m_options.fileSystem ? *m_options.fileSystem : fs::FileSystem::shared();
}

// --- start and outcomes ---

void AppState::start()
{
    if (m_pipeline)
        return;
    // Runs on the pipeline's thread: the outcome is recorded on ours, and the pipeline waits for
    // the returned future before it starts the next file. Should this object be gone before the
    // call arrives, the dropped promise cancels the future, which releases the pipeline as well.
    auto onOutcome = [this](ProcessingOutcome outcome) {
        auto recorded = std::make_shared<QPromise<void>>();
        recorded->start();
        QFuture<void> future = recorded->future();
        QMetaObject::invokeMethod(
            this,
            [this, recorded, outcome = std::move(outcome)] {
                handle(outcome);
                recorded->finish();
            },
            Qt::QueuedConnection);
        return future;
    };
    m_pipeline =
        std::make_unique<WatchPipeline>(*m_processor, m_options.timing, std::move(onOutcome), fileSystem());

    // A timed pause that ran out while the application was not running.
    if (m_config.isPaused && m_config.pausedUntil && *m_config.pausedUntil <= now())
        clearPause();
    scheduleResume();
    applyRules();
}

void AppState::handle(const ProcessingOutcome &outcome)
{
    if (const ProcessingOutcome::Compressed *compressed = outcome.compressed()) {
        const ActivityRecord &record = compressed->record;
        Stats stats = m_stats;
        stats.totalBytesSaved += record.savedBytes();
        stats.totalImages += 1;
        setStats(stats);
        saveStats();

        QList<ActivityRecord> activity = m_activity;
        activity.prepend(record);
        if (activity.size() > maximumActivityCount)
            activity.remove(maximumActivityCount, activity.size() - maximumActivityCount);
        setActivity(std::move(activity));
        saveActivity();

        if (compressed->rule.copyToClipboard)
            Clipboard::copyFile(record.outputURL());
        if (compressed->rule.notifyOnCompletion)
            CompletionNotifier::notify(record);
        if (m_notice && m_notice->isWarning())
            setNotice(std::nullopt);
    } else if (const ProcessingOutcome::Failed *failed = outcome.failed()) {
        setNotice(Notice::warning(failed->message));
    }
}

// --- rules ---

QList<FolderRule> AppState::activeRules() const
{
    QList<FolderRule> active;
    for (const FolderRule &rule : m_config.rules) {
        if (rule.isEnabled)
            active.append(rule);
    }
    return active;
}

bool AppState::isActive(const FolderRule &rule) const
{
    return std::any_of(m_config.rules.begin(), m_config.rules.end(),
        [&](const FolderRule &stored) { return stored.id == rule.id && stored.isEnabled; });
}

std::optional<FolderRule> AppState::rule(const QUuid &id) const
{
    for (const FolderRule &stored : m_config.rules) {
        if (stored.id == id)
            return stored;
    }
    return std::nullopt;
}

void AppState::addRule(const FolderRule &rule)
{
    const bool isTaken = std::any_of(m_config.rules.begin(), m_config.rules.end(),
        [&](const FolderRule &stored) { return stored.path == rule.path; });
    if (isTaken)
        return;
    AppConfig config = m_config;
    config.rules.append(rule);
    setConfig(std::move(config));
    saveConfig();
    applyRules();
}

void AppState::updateRule(const FolderRule &rule)
{
    const auto stored = std::find_if(m_config.rules.cbegin(), m_config.rules.cend(),
        [&](const FolderRule &candidate) { return candidate.id == rule.id; });
    if (stored == m_config.rules.cend() || *stored == rule)
        return;
    AppConfig config = m_config;
    config.rules[stored - m_config.rules.cbegin()] = rule;
    setConfig(std::move(config));
    saveConfig();
    applyRules();
}

void AppState::removeRule(const QUuid &id)
{
    AppConfig config = m_config;
    config.rules.removeIf([&](const FolderRule &rule) { return rule.id == id; });
    setConfig(std::move(config));
    saveConfig();
    applyRules();
}

void AppState::updateQuickDrop(const FolderRule &rule)
{
    if (rule == m_config.quickDrop)
        return;
    AppConfig config = m_config;
    config.quickDrop = rule;
    setConfig(std::move(config));
    saveConfig();
}

void AppState::completeOnboarding(const QList<FolderRule> &rules)
{
    AppConfig config = m_config;
    for (const FolderRule &rule : rules) {
        const bool isTaken = std::any_of(config.rules.begin(), config.rules.end(),
            [&](const FolderRule &stored) { return stored.path == rule.path; });
        if (!isTaken)
            config.rules.append(rule);
    }
    config.hasCompletedOnboarding = true;
    setConfig(std::move(config));
    saveConfig();
    applyRules();
}

QFuture<void> AppState::applyRules()
{
    if (!m_pipeline || m_isQuitting)
        return finishedFuture();
    QList<FolderRule> rules = m_config.isPaused ? QList<FolderRule> {} : activeRules();
    // The pipeline answers in call order, but an answer that is ready before its continuation is
    // attached is delivered at once, ahead of earlier answers still queued for this thread; such a
    // late earlier answer is older than what is shown and must not replace it.
    const quint64 request = ++m_rulesRequested;
    return m_pipeline->setRules(std::move(rules))
        .then(this, [this, request](const QList<QUuid> &unavailable) {
            if (request < m_rulesAnswered)
                return;
            m_rulesAnswered = request;
            setUnavailableRuleIDs(QSet<QUuid>(unavailable.begin(), unavailable.end()));
        });
}

// --- pause ---

void AppState::pause(std::optional<QDateTime> until)
{
    AppConfig config = m_config;
    config.isPaused = true;
    config.pausedUntil = until && until->isValid() ? until : std::nullopt;
    setConfig(std::move(config));
    saveConfig();
    scheduleResume();
    applyRules();
}

void AppState::pauseForOneHour()
{
    pause(now().addSecs(60 * 60));
}

void AppState::pauseUntilTomorrow()
{
    const QDateTime current = now().toLocalTime();
    // startOfDay(), not midnight: where a daylight-saving change skips midnight, the day begins
    // at the first moment that exists.
    QDateTime tomorrow = current.date().addDays(1).startOfDay();
    if (!tomorrow.isValid())
        tomorrow = current;
    pause(tomorrow);
}

void AppState::resume()
{
    clearPause();
    scheduleResume();
    applyRules();
}

void AppState::clearPause()
{
    AppConfig config = m_config;
    config.isPaused = false;
    config.pausedUntil.reset();
    setConfig(std::move(config));
    saveConfig();
}

void AppState::scheduleResume()
{
    m_resumeTimer->stop();
    if (!m_config.isPaused || !m_config.pausedUntil)
        return;
    const qint64 milliseconds = std::max<qint64>(now().msecsTo(*m_config.pausedUntil), 0);
    m_resumeTimer->start(std::chrono::milliseconds(milliseconds));
}

bool AppState::isResumeScheduled() const
{
    return m_resumeTimer->isActive();
}

// --- status and notice ---

QString AppState::statusText() const
{
    if (m_config.isPaused) {
        if (!m_config.pausedUntil)
            return QStringLiteral("Paused");
        return QStringLiteral("Paused until ") + ShortTime::string(m_config.pausedUntil->toLocalTime().time());
    }
    qsizetype watched = 0;
    for (const FolderRule &rule : m_config.rules) {
        if (rule.isEnabled && !m_unavailableRuleIDs.contains(rule.id))
            ++watched;
    }
    if (watched == 0)
        return QStringLiteral("No folders watched");
    if (watched == 1)
        return QStringLiteral("Watching 1 folder");
    return QStringLiteral("Watching ") + QString::number(watched) + QStringLiteral(" folders");
}

void AppState::dismissNotice()
{
    setNotice(std::nullopt);
}

// --- Quick Drop, restore, statistics ---

QFuture<void> AppState::compressDropped(const QList<QUrl> &urls)
{
    if (m_isQuitting)
        return finishedFuture();
    std::vector<std::string> paths = QuickDrop::imagePaths(urls);
    if (paths.empty()) {
        setNotice(Notice::info(kDropHint));
        return finishedFuture();
    }
    return keepUnderway(m_quickDrop->start(std::move(paths), m_config.quickDrop));
}

QFuture<void> AppState::compressDropped(const QStringList &paths)
{
    QList<QUrl> urls;
    urls.reserve(paths.size());
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    return compressDropped(urls);
}

QFuture<void> AppState::restore(const ActivityRecord &record)
{
    if (m_restoring.contains(record.id))
        return finishedFuture();
    m_restoring.insert(record.id);
    const QUuid id = record.id;
    return keepUnderway(m_processor->restore(record)
        .then(this,
            [this, record] {
                m_restoring.remove(record.id);
                restored(record);
            })
        .onFailed(this,
            [this, id](const RestoreFailure &failure) {
                m_restoring.remove(id);
                setNotice(Notice::warning(failure.description()));
            })
        .onFailed(this, [this, id, name = record.fileName] {
            m_restoring.remove(id);
            setNotice(Notice::warning(QStringLiteral("Couldn't restore ") + name + QStringLiteral(".")));
        }));
}

void AppState::restored(const ActivityRecord &record)
{
    QList<ActivityRecord> activity = m_activity;
    // A record that is no longer listed (the statistics were reset meanwhile) has left the totals
    // already; taking its savings off again would count it twice.
    if (activity.removeIf([&](const ActivityRecord &listed) { return listed.id == record.id; }) == 0)
        return;
    setActivity(std::move(activity));
    saveActivity();

    Stats stats = m_stats;
    stats.totalBytesSaved = std::max<qint64>(stats.totalBytesSaved - record.savedBytes(), 0);
    stats.totalImages = std::max<qint64>(stats.totalImages - 1, 0);
    setStats(stats);
    saveStats();
}

void AppState::resetStatistics()
{
    setStats(Stats {});
    saveStats();
    setActivity({});
    saveActivity();
}

// --- the way out ---

QFuture<void> AppState::keepUnderway(QFuture<void> future)
{
    m_underway.removeIf([](const QFuture<void> &underway) { return underway.isFinished(); });
    m_underway.append(future);
    return future;
}

QFuture<void> AppState::prepareToQuit()
{
    m_isQuitting = true;
    m_resumeTimer->stop();
    m_quickDrop->stopAfterCurrentFiles();
    QList<QFuture<void>> waits;
    if (m_pipeline)
        waits.append(m_pipeline->stopAndFinish());
    for (const QFuture<void> &underway : std::as_const(m_underway)) {
        if (!underway.isFinished())
            waits.append(underway);
    }
    // The pipeline's last outcome and the batches' results are recorded on this thread before
    // their futures finish; the continuation runs here too, after them.
    return QtFuture::whenAll(waits.begin(), waits.end()).then(this, [](const QList<QFuture<void>> &) {});
}

// --- properties ---

QStringList AppState::unavailableRuleIDStrings() const
{
    QStringList ids;
    ids.reserve(m_unavailableRuleIDs.size());
    for (const QUuid &id : m_unavailableRuleIDs)
        ids.append(id.toString(QUuid::WithoutBraces).toUpper());
    ids.sort();
    return ids;
}

QVariant AppState::noticeVariant() const
{
    return m_notice ? QVariant::fromValue(*m_notice) : QVariant();
}

void AppState::setConfig(AppConfig config)
{
    if (config == m_config)
        return;
    m_config = std::move(config);
    emit configChanged();
    updateStatusText();
}

void AppState::setStats(Stats stats)
{
    if (stats == m_stats)
        return;
    m_stats = stats;
    emit statsChanged();
}

void AppState::setActivity(QList<ActivityRecord> activity)
{
    if (activity == m_activity)
        return;
    m_activity = std::move(activity);
    emit activityChanged();
}

void AppState::setUnavailableRuleIDs(QSet<QUuid> ids)
{
    if (ids == m_unavailableRuleIDs)
        return;
    m_unavailableRuleIDs = std::move(ids);
    emit unavailableRuleIDsChanged();
    updateStatusText();
}

void AppState::setNotice(std::optional<Notice> notice)
{
    if (notice == m_notice)
        return;
    m_notice = std::move(notice);
    emit noticeChanged();
}

void AppState::updateStatusText()
{
    QString text = statusText();
    if (text == m_statusText)
        return;
    m_statusText = std::move(text);
    emit statusTextChanged();
}

void AppState::saveConfig()
{
    m_configStore.saveLater(m_config);
}

void AppState::saveStats()
{
    m_statsStore.saveLater(m_stats);
}

void AppState::saveActivity()
{
    m_activityStore.saveLater(m_activity);
}

} // namespace velmora

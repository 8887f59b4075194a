/*
 * Joins the settings, the ledger, the file processor, the watch pipeline and Quick Drop into one
 * observable state. A settings change is made on a copy of m_config, installed with setConfig(),
 * saved, and sent to the pipeline by applyRules() where it affects watching; the answer returns as
 * unavailable rule IDs and feeds the status text. Outcomes come back through the ledger's signals
 * and decide the notice, which a store warning can cover. start() creates the pipeline, and until
 * then rules are only stored. prepareToQuit() turns new batches away and gathers the work still
 * running.
 */
#include "app/AppState.h"

#include "app/ContinuousClockTimer.h"
#include "app/QuickDrop.h"
#include "app/ShortTime.h"
#include "core/AppDirectories.h"
#include "core/StoreWriter.h"
#include "pipeline/RestoreFailure.h"
#include "pipeline/WatchPipeline.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathNames.h"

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

// The processor's journal of placements, in the data directory; none without one.
std::string journalFolder(const QString &dataDirectory)
{
    if (dataDirectory.isEmpty())
        return {};
    return fs::PathNames::joined(fs::PathNames::nativePath(dataDirectory), "placements");
}

// The hidden temporary files of the stores' atomic writes (".velmora-<hex>.tmp") that a crash
// left in the data directory. Only this process writes there (it holds the data folder's lock).
void removeLeftoverTemporaries(fs::FileSystem &fileSystem, const QString &dataDirectory)
{
    const std::string folder = fs::PathNames::nativePath(dataDirectory);
    // A folder that cannot be listed counts as empty, so startup goes on without the cleanup.
    for (const std::string &name : fileSystem.listFolder(folder).value_or(std::vector<std::string> {})) {
        if (name.starts_with(".velmora-") && name.ends_with(".tmp"))
            (void)fileSystem.remove(fs::PathNames::joined(folder, name));
    }
}

} // namespace

AppState &AppState::shared()
{
    // Made on the first call, which has to come after the QCoreApplication exists: that object
    // becomes the parent and sends aboutToQuit.
    static AppState *instance = [] {
        auto *state = new AppState(
            Options {.dataDirectory = AppDirectories::dataDirectory()}, QCoreApplication::instance());
        // A change made just before "Quit Velmora" reaches the disk before the process ends.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, state, &AppState::flush);
        return state;
    }();
    return *instance;
}

// The members build on one another: fileSystem() reads m_options, the processor takes the ledger,
// the recorder takes both, and Quick Drop takes the processor and the recorder. Their declaration
// order has to follow this chain.
AppState::AppState(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_configStore(QStringLiteral("config.json"), m_options.dataDirectory, fileSystem())
    , m_config(m_configStore.load().value_or(AppConfig {}))
    , m_configKeeper([this] { return m_configStore.saveLater(m_config); })
    , m_resumeTimer(new ContinuousClockTimer(this))
    , m_ledger(std::make_unique<ActivityLedger>(m_options.dataDirectory, fileSystem()))
    , m_processor(std::make_unique<FileProcessor>(
          m_options.trash, fileSystem(), m_ledger.get(), journalFolder(m_options.dataDirectory)))
    , m_recorder(std::make_unique<PlacementRecorder>(*m_ledger, *m_processor))
    , m_quickDrop(std::make_unique<QuickDrop>(*m_processor, *m_recorder))
{
    // Done before this object asks for its first save, so the temporary file of one of its own
    // writes cannot be mistaken for a leftover.
    if (!m_options.dataDirectory.isEmpty())
        removeLeftoverTemporaries(fileSystem(), m_options.dataDirectory);
    // The processor's first job: nothing is placed before it is done.
    m_processor->recoverPlacements().then(this, [this](const QList<ActivityRecord> &records) {
        // Runs on this object's thread, where the ledger lives, and not on the processor's.
        for (const ActivityRecord &recovered : records)
            recordRecovered(recovered);
    });
    // Assigned without a signal, as nobody can be connected yet; updateStatusText() later compares
    // against this text.
    m_statusText = statusText();
    m_configKeeper.setRetryInterval(m_options.storeRetryInterval);
    m_ledger->setRetryInterval(m_options.storeRetryInterval);
    connect(m_ledger.get(), &ActivityLedger::statsChanged, this, &AppState::statsChanged);
    connect(m_ledger.get(), &ActivityLedger::activityChanged, this, &AppState::activityChanged);
    connect(m_ledger.get(), &ActivityLedger::recorded, this, &AppState::recorded);
    connect(m_ledger.get(), &ActivityLedger::saveFailureChanged, this, &AppState::updateStoreWarning);
    connect(&m_configKeeper, &StoreKeeper::failureChanged, this, &AppState::updateStoreWarning);
    connect(m_resumeTimer, &ContinuousClockTimer::timeout, this, &AppState::resume);
    connect(m_quickDrop.get(), &QuickDrop::isRunningChanged, this, &AppState::isCompressingDropChanged);
    connect(
        m_quickDrop.get(), &QuickDrop::finished, this, [this](const Notice &summary) { setNotice(summary); });
}

AppState::~AppState()
{
    // Nothing is recorded from the pipeline after this; the processor then finishes its current
    // file.
    m_pipeline.reset();
    // Comes after the pipeline is gone, so that saves requested for its last outcomes are waited
    // for too.
    flush();
}

void AppState::flush()
{
    StoreWriter::shared().flush();
}

QDateTime AppState::now() const
{
    // Pause ends are both set and checked through this one clock, so a clock given in the options
    // governs them all.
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
    // The pipeline doubles as the mark of having started, so a second call changes nothing.
    if (m_pipeline)
        return;
    m_pipeline = std::make_unique<WatchPipeline>(*m_processor, m_options.timing, *m_recorder, fileSystem());
    // On the pipeline's thread; told here. Once this object is gone, nothing arrives.
    m_pipeline->setWatchStatusHandler([this](WatchStatus status) {
        QMetaObject::invokeMethod(
            this, [this, status = std::move(status)] { watchStatusChanged(status); }, Qt::QueuedConnection);
    });

    // A timed pause that ran out while the application was not running.
    if (m_config.isPaused && m_config.pausedUntil && *m_config.pausedUntil <= now())
        clearPause();
    // A pause that has not run out gets its timer back here, and applyRules() then sends no rules
    // until it ends.
    scheduleResume();
    applyRules();
}

void AppState::recorded(const ProcessingOutcome &outcome)
{
    if (outcome.compressed()) {
        // Another result whose record may not reach the disk: a dismissed store warning is back.
        m_isStoreWarningDismissed = false;
        // This looks at m_notice and not at the shown notice: a store warning is kept apart in
        // m_storeWarning, and a success does not clear it.
        if (m_notice && m_notice->isWarning())
            setNotice(std::nullopt); // a success clears a standing warning; an info stays
        // Needed even though m_notice is unchanged, since the flag reset above can bring the store
        // warning back into view.
        updateShownNotice();
    } else if (const ProcessingOutcome::Failed *failed = outcome.failed()) {
        setNotice(Notice::warning(failed->message));
    }
}

void AppState::recordRecovered(const ActivityRecord &recovered)
{
    m_recorder->forgetWhenStored(m_ledger->recordRecovered(recovered), recovered.id);
}

// --- watching ---

void AppState::watchStatusChanged(const WatchStatus &status)
{
    setUnavailableRuleIDs(QSet<QUuid>(status.unavailableRuleIDs.begin(), status.unavailableRuleIDs.end()));

    if (status.unwatchedFolders.empty()) {
        // The limit warning is withdrawn only while it is still the current notice; a different
        // one set since then stays.
        if (m_watchLimitNotice && m_notice == m_watchLimitNotice)
            setNotice(std::nullopt);
        m_watchLimitNotice.reset();
        return;
    }
    // Three folders are named and the rest counted: five unwatched folders give three paths and “2
    // more”, while exactly three give no count.
    constexpr std::size_t named = 3;
    QStringList folders;
    for (std::size_t i = 0; i < std::min(named, status.unwatchedFolders.size()); ++i)
        folders.append(fs::PathNames::displayPath(status.unwatchedFolders[i]));
    QString list = folders.join(tr(", "));
    if (status.unwatchedFolders.size() > named)
        list = tr("%1 and %n more", nullptr, int(status.unwatchedFolders.size() - named)).arg(list);
    const Notice notice = Notice::warning(
        tr("Not watched, because the system's limit on watched folders is reached: %1. To raise the "
           "limit, run “sudo sysctl fs.inotify.max_user_watches=524288”, and add "
           "“fs.inotify.max_user_watches=524288” to a file in /etc/sysctl.d to keep it.")
            .arg(list));
    // Repeated reports with the same text stop here, so a limit warning that was dismissed stays
    // away until its text changes or the limit has cleared in between.
    if (notice == m_watchLimitNotice)
        return;
    m_watchLimitNotice = notice;
    setNotice(notice);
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
    // Only the ID of the argument is used. The stored rule decides, so a caller holding an
    // outdated copy still gets the current answer.
    return std::any_of(m_config.rules.begin(), m_config.rules.end(),
        [&](const FolderRule &stored) { return stored.id == rule.id && stored.isEnabled; });
}

std::optional<FolderRule> AppState::rule(const QUuid &id) const
{
    for (const FolderRule &stored : m_config.rules) {
        // Returned as a copy, because a reference into m_config would not outlast the next
        // setConfig().
        if (stored.id == id)
            return stored;
    }
    return std::nullopt;
}

void AppState::addRule(const FolderRule &rule)
{
    // A path that already has a rule is left with it, and the new rule is dropped without a
    // notice.
    const bool isTaken = std::any_of(m_config.rules.begin(), m_config.rules.end(),
        [&](const FolderRule &stored) { return stored.path == rule.path; });
    if (isTaken)
        return;
    AppConfig config = m_config;
    config.rules.append(rule);
    // Installed before it is saved and applied, because the config keeper's callback and
    // applyRules() both read m_config. The other changes to rules and pauses keep this order too.
    setConfig(std::move(config));
    saveConfig();
    applyRules();
}

void AppState::updateRule(const FolderRule &rule)
{
    const auto stored = std::find_if(m_config.rules.cbegin(), m_config.rules.cend(),
        [&](const FolderRule &candidate) { return candidate.id == rule.id; });
    // An unknown ID and an unchanged rule both end here, without a write or a request to the
    // pipeline.
    if (stored == m_config.rules.cend() || *stored == rule)
        return;
    AppConfig config = m_config;
    // The iterator belongs to m_config.rules and not to the copy, so it is turned into an index:
    // the third rule gives 2. The rule keeps its place in the list.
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
    // No applyRules() follows, as this rule is not among the watched ones; compressDropped() reads
    // it from m_config when a drop starts.
    saveConfig();
}

void AppState::completeOnboarding(const QList<FolderRule> &rules)
{
    AppConfig config = m_config;
    for (const FolderRule &rule : rules) {
        // Checked against the growing copy and not against m_config, so two given rules with the
        // same path add only the first.
        const bool isTaken = std::any_of(config.rules.begin(), config.rules.end(),
            [&](const FolderRule &stored) { return stored.path == rule.path; });
        if (!isTaken)
            config.rules.append(rule);
    }
    // Part of the same value as the new rules, so a single save carries both.
    config.hasCompletedOnboarding = true;
    setConfig(std::move(config));
    saveConfig();
    applyRules();
}

QFuture<void> AppState::applyRules()
{
    // Before start() a change of rules is only stored, and start() applies it; once quitting has
    // begun, the pipeline gets no new rules.
    if (!m_pipeline || m_isQuitting)
        return finishedFuture();
    // For the pipeline a pause is simply an empty list, so the rules keep their own isEnabled and
    // come back unchanged on resume.
    QList<FolderRule> rules = m_config.isPaused ? QList<FolderRule> {} : activeRules();
    // The pipeline answers in call order, but an answer that is ready before its continuation is
    // attached is delivered at once, ahead of earlier answers still queued for this thread; such a
    // late earlier answer is older than what is shown and must not replace it.
    const quint64 request = ++m_rulesRequested;
    return m_pipeline->setRules(std::move(rules))
        .then(this, [this, request](const QList<QUuid> &unavailable) {
            // If the answer to request 2 is delivered first, m_rulesAnswered is 2, and the answer
            // to request 1 is dropped because 1 < 2.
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
    // No end time means a pause that lasts until resume() is called. An invalid date is treated
    // the same way, since no timer could be set for it.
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
    // The next day is taken from the local calendar: a pause begun at 23:30 ends half an hour
    // later, not after 24 hours.
    const QDateTime current = now().toLocalTime();
    // startOfDay(), not midnight: where a daylight-saving change skips midnight, the day begins
    // at the first moment that exists.
    QDateTime tomorrow = current.date().addDays(1).startOfDay();
    // pause() would turn an invalid date into a pause without end; the current moment makes it run
    // out at once instead.
    if (!tomorrow.isValid())
        tomorrow = current;
    pause(tomorrow);
}

void AppState::resume()
{
    // Serves both the timer and a direct call. With the pause cleared first, scheduleResume() only
    // stops the timer and applyRules() sends the active rules again.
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
    // The timer of an earlier pause goes first, so it cannot end a newer pause that is longer or
    // has no end.
    m_resumeTimer->stop();
    if (!m_config.isPaused || !m_config.pausedUntil)
        return;
    // An end that passed 5 seconds ago gives -5000, which is raised to 0 so that the timer never
    // gets a negative interval.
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
    // A pause is reported ahead of any count, because no folder is watched during it.
    if (m_config.isPaused) {
        if (!m_config.pausedUntil)
            return QStringLiteral("Paused");
        return QStringLiteral("Paused until ") + ShortTime::string(m_config.pausedUntil->toLocalTime().time());
    }
    qsizetype watched = 0;
    for (const FolderRule &rule : m_config.rules) {
        // Three enabled rules, one of them with an unavailable folder, count as 2; disabled rules
        // are left out altogether.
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
    // The store warning is only marked as dismissed, as the failure itself goes on. The ordinary
    // notice is cleared along with it, so that none appears from underneath.
    m_isStoreWarningDismissed = m_storeWarning.has_value();
    setNotice(std::nullopt);
}

void AppState::updateStoreWarning()
{
    std::optional<Notice> warning;
    const auto reason = [](const std::error_code &error) { return QString::fromStdString(error.message()); };
    // One warning stands for all the stores, the ledger's failure ahead of that of the settings.
    // When the ledger recovers while the settings still fail, its signal leads back here and the
    // settings' warning takes over.
    if (const std::optional<ActivityLedger::SaveFailure> failure = m_ledger->saveFailure()) {
        if (failure->store == ActivityLedger::SaveFailure::Store::activity)
            warning = Notice::warning(
                tr("Velmora can't save its activity list (%1). Until it can, originals are not replaced.")
                    .arg(reason(failure->error)));
        else
            warning = Notice::warning(
                tr("Velmora can't save its statistics (%1). It keeps trying.").arg(reason(failure->error)));
    } else if (const std::optional<std::error_code> &error = m_configKeeper.failure()) {
        warning = Notice::warning(tr("Velmora can't save its settings (%1). It keeps trying.").arg(reason(*error)));
    }
    // The same warning again keeps its dismissal; a different store, a different error or a
    // recovery resets it.
    if (warning != m_storeWarning) {
        m_storeWarning = std::move(warning);
        m_isStoreWarningDismissed = false;
    }
    updateShownNotice();
}

// --- Quick Drop, restore, statistics ---

QFuture<void> AppState::compressDropped(const QList<QUrl> &urls)
{
    // prepareToQuit() has already collected the futures it waits for, so a batch begun now would
    // not be among them.
    if (m_isQuitting)
        return finishedFuture();
    std::vector<std::string> paths = QuickDrop::imagePaths(urls);
    if (paths.empty()) {
        setNotice(Notice::info(kDropHint));
        return finishedFuture();
    }
    return keepUnderway(m_quickDrop->start(std::move(paths), m_config.quickDrop));
}

QFuture<void> AppState::restore(const ActivityRecord &record)
{
    // A record is restored once at a time: its ID stays in the set until a continuation below
    // takes it out, on success or failure, after which it can be tried again.
    if (m_restoring.contains(record.id))
        return finishedFuture();
    m_restoring.insert(record.id);
    const QUuid id = record.id;
    // The ledger changes only after the processor has succeeded. The handler for RestoreFailure
    // has to stand before the general one, which catches every exception and would hide the
    // description. As both handle the error, the returned future ends without an exception.
    return keepUnderway(m_processor->restore(record)
        .then(this,
            [this, record] {
                m_restoring.remove(record.id);
                m_ledger->restored(record);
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

void AppState::resetStatistics()
{
    m_ledger->reset();
}

// --- the way out ---

QFuture<void> AppState::keepUnderway(QFuture<void> future)
{
    // Finished futures are cleared out on each call, so the list does not grow with every drop and
    // restore.
    m_underway.removeIf([](const QFuture<void> &underway) { return underway.isFinished(); });
    // Copies of a QFuture share one state, so the kept copy finishes together with the one the
    // caller holds.
    m_underway.append(future);
    return future;
}

QFuture<void> AppState::prepareToQuit()
{
    // Set before anything is stopped, so that applyRules() and compressDropped() refuse new work
    // during the wait. Stopping the timer keeps the end of a pause from changing the settings
    // meanwhile.
    m_isQuitting = true;
    m_resumeTimer->stop();
    m_quickDrop->stopAfterCurrentFiles();
    // With nothing under way this list stays empty, and whenAll() on an empty range is finished at
    // once.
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
    // A QSet has no fixed order; sorting makes equal sets give equal lists.
    ids.sort();
    return ids;
}

QVariant AppState::noticeVariant() const
{
    // Without a notice the variant is invalid, which QML sees as undefined.
    return m_shownNotice ? QVariant::fromValue(*m_shownNotice) : QVariant();
}

void AppState::setConfig(AppConfig config)
{
    if (config == m_config)
        return;
    // Replaced before the signal, so that slots reading the settings find the new value. Saving is
    // left to the caller.
    m_config = std::move(config);
    emit configChanged();
    updateStatusText();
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
    // Kept even while a store warning covers it, so it can come into view once that warning
    // clears.
    m_notice = std::move(notice);
    updateShownNotice();
}

void AppState::updateShownNotice()
{
    // An undismissed store warning goes before the ordinary notice. The result is compared with
    // what is shown now, so a change hidden beneath the warning sends no signal.
    std::optional<Notice> shown = m_storeWarning && !m_isStoreWarningDismissed ? m_storeWarning : m_notice;
    if (shown == m_shownNotice)
        return;
    m_shownNotice = std::move(shown);
    emit noticeChanged();
}

void AppState::updateStatusText()
{
    // The text depends on both the settings and the unavailable rules, so both setters lead here.
    // A change that leaves the wording alone, such as a new Quick Drop rule, sends no signal.
    QString text = statusText();
    if (text == m_statusText)
        return;
    m_statusText = std::move(text);
    emit statusTextChanged();
}

// The future is dropped because no caller waits for it; a failure comes back through the keeper's
// failureChanged to updateStoreWarning().
void AppState::saveConfig()
{
    (void)m_configKeeper.save();
}

} // namespace velmora

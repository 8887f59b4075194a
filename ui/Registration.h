#pragma once

// How the application's objects and values reach QML. The objects the views talk to are the
// process-wide instances, handed to every engine as singletons it does not own (a test may hand
// its own instance instead, through `instance`, before the engine first asks); the values the
// views read (rules, configuration, records, totals, the notice) are value types.

#include "app/AppState.h"
#include "app/Notice.h"
#include "app/SettingsNavigation.h"
#include "app/UpdateController.h"
#include "app/WindowManager.h"
#include "core/ActivityRecord.h"
#include "core/AppConfig.h"
#include "core/FolderRule.h"
#include "core/Stats.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace velmora::ui {

// An instance as a singleton of every engine: the engine must not delete it.
template<typename T>
T *sharedSingleton(T *override, T &(*shared)())
{
    T *instance = override ? override : &shared();
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

struct AppStateForeign
{
    Q_GADGET
    QML_FOREIGN(velmora::AppState)
    QML_NAMED_ELEMENT(AppState)
    QML_SINGLETON
public:
    static inline AppState *instance = nullptr;
    static AppState *create(QQmlEngine *, QJSEngine *) { return sharedSingleton(instance, &AppState::shared); }
};

struct UpdateControllerForeign
{
    Q_GADGET
    QML_FOREIGN(velmora::UpdateController)
    QML_NAMED_ELEMENT(UpdateController)
    QML_SINGLETON
public:
    static inline UpdateController *instance = nullptr;
    static UpdateController *create(QQmlEngine *, QJSEngine *) { return sharedSingleton(instance, &UpdateController::shared); }
};

struct WindowManagerForeign
{
    Q_GADGET
    QML_FOREIGN(velmora::WindowManager)
    QML_NAMED_ELEMENT(WindowManager)
    QML_SINGLETON
public:
    static inline WindowManager *instance = nullptr;
    static WindowManager *create(QQmlEngine *, QJSEngine *) { return sharedSingleton(instance, &WindowManager::shared); }
};

struct SettingsNavigationForeign
{
    Q_GADGET
    QML_FOREIGN(velmora::SettingsNavigation)
    QML_NAMED_ELEMENT(SettingsNavigation)
    QML_UNCREATABLE("The settings navigation belongs to the window manager.")
};

struct FolderRuleForeign
{
    Q_GADGET
    QML_FOREIGN(velmora::FolderRule)
    QML_VALUE_TYPE(folderRule)
};

struct AppConfigForeign
{
    Q_GADGET
    QML_FOREIGN(velmora::AppConfig)
    QML_VALUE_TYPE(appConfig)
};

struct ActivityRecordForeign
{
    Q_GADGET
    QML_FOREIGN(velmora::ActivityRecord)
    QML_VALUE_TYPE(activityRecord)
};

struct StatsForeign
{
    Q_GADGET
    QML_FOREIGN(velmora::Stats)
    QML_VALUE_TYPE(stats)
};

struct NoticeForeign
{
    Q_GADGET
    QML_FOREIGN(velmora::Notice)
    QML_VALUE_TYPE(notice)
};

} // namespace velmora::ui

// main() for the view tests: Qt Quick Test over the Velmora QML module, one tst_*.qml file per run
// (-input), in a QApplication on the offscreen platform with a temporary home (UiTestEnvironment),
// in English or in the language VELMORA_UI_LANGUAGE names.
#include "ui/UiTestEnvironment.h"

#include <QApplication>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {

class Setup : public QObject
{
    Q_OBJECT

public:
    explicit Setup(const velmora::test::UiTestEnvironment &environment) : m_environment(environment) {}

public slots:
    void qmlEngineAvailable(QQmlEngine *engine) { m_environment.prepare(*engine); }
    // Windows a test opened (the update service's) go while the application is still whole.
    void cleanupTestCase()
    {
        QApplication::closeAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    const velmora::test::UiTestEnvironment &m_environment;
};

// The exit status of a run in a language whose catalogue translates nothing yet: its views would
// be the English ones, tested already (ctest counts the run as skipped).
constexpr int untranslatedLanguage = 77;

} // namespace

int main(int argc, char **argv)
{
    const velmora::test::UiTestEnvironment environment;
    QApplication app(argc, argv);
    QApplication::setPalette(velmora::test::UiTestEnvironment::lightPalette());
    const QString language = qEnvironmentVariable("VELMORA_UI_LANGUAGE");
    if (!language.isEmpty() && !velmora::test::UiTestEnvironment::isTranslated(language)) {
        std::printf("SKIP: the catalogue for %s translates nothing yet\n", qPrintable(language));
        return untranslatedLanguage;
    }
    velmora::test::UiTestEnvironment::useLanguage(language);
    Setup setup(environment);
    return quick_test_main_with_setup(argc, argv, "velmora_ui", VELMORA_UI_TEST_DIR, &setup);
}

#include "UiTestMain.moc"

#include "shell/tavro_application.h"

#include "screens/common/accessible_actions.h"
#include "screens/common/app_context.h"
#include "screens/library_screen/cover_image_provider.h"
#include "screens/library_screen/drawn_cover_provider.h"
#include "services/backend/backend_client.h"
#include "services/backend/companion_server.h"
#include "services/library/data_directory.h"
#include "services/library/display_settings_service.h"
#include "shell/renderer_choice.h"
#include "shell/running_instance.h"
#include "speech/speech_startup.h"
#include "theme/font_provider.h"
#include "theme/system_color_scheme.h"
#include "theme/theme_controller.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcApp, "tavro.app")

namespace tavro {

namespace {
const QUrl mainQml(u"qrc:/Tavro/Screens/Main.qml"_s);
const QUrl failureQml(u"qrc:/Tavro/Screens/StartupError.qml"_s);
// How long a second `tavro` keeps knocking while the Tavro holding the stores may still be
// starting (a desktop opening several books at once starts them together).
constexpr auto handOverPatience = 8s;

QUrl backendUrl()
{
    return BackendClient::fromEnvironment().baseUrl();
}
} // namespace

void TavroApplication::prepareInterface()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(u"Material"_s);
    renderer_choice::apply();
    installAccessibleActions();
    // The window's own icon, for desktops that take it from the window rather than the menu entry.
    QGuiApplication::setWindowIcon(QIcon(u":/shell/app.tavro.Tavro.svg"_s));
}

void TavroApplication::prepareFonts()
{
    FontProvider::registerBundledFonts();
    QGuiApplication::setFont(FontProvider::font(u"Poppins"_s, 14));
}

TavroApplication::TavroApplication() : m_engine(std::make_unique<QQmlApplicationEngine>())
{
    // Qt 6.4 does not look for modules in the resources by itself; ours live under qrc:/Tavro.
    m_engine->addImportPath(u"qrc:/"_s);
    renderer_choice::adaptStyle(*m_engine);
}

TavroApplication::~TavroApplication()
{
    // Screens go first: they hold on to the services below.
    m_engine.reset();
    if (m_server)
        m_server->stop();
}

QQuickWindow *TavroApplication::window() const
{
    const auto roots = m_engine->rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
}

QCoro::Task<bool> TavroApplication::start(QString dataDirectory, QStringList files)
{
    QPointer guard(this);
    // The stores are read and checked on pool threads. Meanwhile this thread registers the fonts
    // and compiles the window's components (the engine keeps them while `compiled` lives), so
    // that once the stores are ready the window only has to be created.
    auto storage = prepareStorage(dataDirectory);
    prepareFonts();
    const QQmlComponent compiled(m_engine.get(), mainQml);
    const auto prepared = co_await std::move(storage);
    if (!guard)
        co_return false;
    if (!prepared && isHeldLock(prepared.error())) {
        // Another Tavro has the stores: it takes the files (or only comes to the front).
        if (handOverToRunningInstance(dataDirectory, files, handOverPatience)) {
            m_handedOver = true;
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            co_return false;
        }
    }
    if (!prepared) {
        showFailure(prepared.error());
        co_return false;
    }

    m_settings = std::make_unique<DisplaySettingsService>();
    m_systemScheme = std::make_unique<SystemColorScheme>();
    m_theme = std::make_unique<ThemeController>(m_settings.get(), m_systemScheme.get());
    m_context = std::make_unique<AppContext>(m_settings.get());
    ThemeController::setInstance(m_theme.get());
    AppContext::setInstance(m_context.get());
    m_context->setStorageNotice(damageNotice(prepared.value()));

    // Made before the screens so that the vocabulary pull the shell starts can wait for it; it is
    // started only after the first screen.
    m_server = std::make_unique<CompanionServer>(backendUrl(), dataDirectory, QCoreApplication::applicationDirPath());
    m_context->setCompanionServer(m_server.get());
    listenForOtherInstances(dataDirectory);
    m_context->openFiles(files);

    m_engine->addImageProvider(QLatin1String(CoverImageProvider::providerId), new CoverImageProvider(m_context->coverImages()));
    m_engine->addImageProvider(QLatin1String(DrawnCoverProvider::providerId), new DrawnCoverProvider);
    m_engine->load(mainQml);
    if (!window()) {
        showFailure(Error{u"The main window could not be loaded."_s});
        co_return false;
    }

    // The speech engine once the first frame is up: trying the system's voices takes up to 2 s and
    // warming up the built-in engine some 40 ms, neither of which the first frame should wait for.
    connect(window(), &QQuickWindow::frameSwapped, this, [] { SpeechStartup::instance().choose(); },
            Qt::SingleShotConnection);

    // After the first screen: a companion backend when the built-in local one is silent.
    m_server->startIfNeeded();
    co_return true;
}

void TavroApplication::listenForOtherInstances(const QString &dataDirectory)
{
    m_instance = std::make_unique<RunningInstance>(dataDirectory);
    connect(m_instance.get(), &RunningInstance::filesReceived, this, [this](const QStringList &files) {
        if (QQuickWindow *shown = window()) {
            shown->show();
            shown->raise();
            shown->requestActivate();
        }
        m_context->openFiles(files);
    });
    m_instance->listen();
}

void TavroApplication::showFailure(const Error &error)
{
    m_failureMessage = startupFailureMessage(error);
    qCCritical(lcApp).noquote() << m_failureMessage << "(" << error.message << ")";

    // The failure window needs the theme too, without any settings to follow.
    m_theme = std::make_unique<ThemeController>(nullptr, nullptr);
    ThemeController::setInstance(m_theme.get());
    m_engine->setInitialProperties({{u"message"_s, m_failureMessage}});
    m_engine->load(failureQml);

    // Tests close the window after a moment instead of a user.
    bool ok = false;
    const int closeAfterMs = qEnvironmentVariableIntValue("TAVRO_FAILURE_WINDOW_CLOSE_MS", &ok);
    if (ok && window())
        QTimer::singleShot(closeAfterMs, window(), &QWindow::close);
    if (!window()) // nothing to show at all: end at once rather than wait for a window
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
}

} // namespace tavro

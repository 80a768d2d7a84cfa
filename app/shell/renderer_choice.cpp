#include "shell/renderer_choice.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QQuickWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcRenderer, "tavro.renderer")

namespace tavro::renderer_choice {

namespace {

QStringList presentExtensions(xcb_connection_t *connection, const QStringList &names)
{
    // All queries are sent before the first reply is read: one round trip to the server.
    std::vector<xcb_query_extension_cookie_t> cookies;
    std::vector<QByteArray> latin1;
    for (const QString &name : names) {
        latin1.push_back(name.toLatin1());
        cookies.push_back(xcb_query_extension(connection, uint16_t(latin1.back().size()), latin1.back().constData()));
    }
    QStringList present;
    for (size_t i = 0; i < cookies.size(); ++i) {
        const std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
            xcb_query_extension_reply(connection, cookies[i], nullptr), &std::free);
        if (reply && reply->present)
            present.append(names[qsizetype(i)]);
    }
    return present;
}

bool hasRenderDevice()
{
    if (QFileInfo::exists(u"/dev/nvidia0"_s))
        return true;
    return !QDir(u"/dev/dri"_s).entryList({u"renderD*"_s}, QDir::System).isEmpty();
}

// Parts of the Material style replaced by Tavro's own: the tool and round buttons everywhere
// (their ripple and focus disc, see FlatToolButton.qml), and under the software renderer the
// elevation effect, which it cannot draw.
class StyleInterceptor final : public QQmlAbstractUrlInterceptor {
public:
    explicit StyleInterceptor(bool software) : m_software(software) {}

    QUrl intercept(const QUrl &url, DataType type) override
    {
        if (type != QmlFile)
            return url;
        const QString path = url.path();
        if (path.endsWith(u"/QtQuick/Controls/Material/ToolButton.qml"_s))
            return QUrl(u"qrc:/Tavro/Screens/common/FlatToolButton.qml"_s);
        if (path.endsWith(u"/QtQuick/Controls/Material/RoundButton.qml"_s))
            return QUrl(u"qrc:/Tavro/Screens/common/FlatRoundButton.qml"_s);
        if (m_software && path.endsWith(u"/QtQuick/Controls/Material/impl/ElevationEffect.qml"_s))
            return QUrl(u"qrc:/Tavro/Screens/common/FlatElevation.qml"_s);
        return url;
    }

private:
    const bool m_software;
};

} // namespace

bool prefersSoftware(const DisplayFacts &facts)
{
    if (facts.userChose)
        return false;
    if (facts.openGlForcedToSoftware)
        return true;
    if (facts.platform == u"xcb"_s)
        return facts.directRenderingExtensions.isEmpty();
    if (facts.platform.startsWith(u"wayland"_s) || facts.platform == u"eglfs"_s)
        return !facts.renderDevice;
    // Offscreen and other platforms keep Qt's own choice.
    return false;
}

DisplayFacts probeDisplay()
{
    DisplayFacts facts;
    facts.userChose = qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND");
    const QByteArray forced = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    facts.openGlForcedToSoftware = !forced.isEmpty() && forced != "0" && forced.compare("false", Qt::CaseInsensitive) != 0;
    facts.platform = QGuiApplication::platformName();
    if (facts.platform == u"xcb"_s) {
        if (const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>(); x11 && x11->connection())
            facts.directRenderingExtensions = presentExtensions(x11->connection(), {u"DRI3"_s, u"DRI2"_s, u"NV-GLX"_s});
    }
    facts.renderDevice = hasRenderDevice();
    return facts;
}

bool apply()
{
    const DisplayFacts facts = probeDisplay();
    const bool software = prefersSoftware(facts);
    if (software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    qCDebug(lcRenderer) << "platform" << facts.platform << "direct rendering" << facts.directRenderingExtensions
                        << "render device" << facts.renderDevice << (software ? "-> software" : "-> Qt's default");
    return software;
}

bool usesSoftware()
{
    // Qt 6.4 reports OpenGL from graphicsApi() whichever renderer was chosen; the backend's name
    // is set by setGraphicsApi, or by the user through the environment.
    const auto isSoftware = [](const QString &name) { return name == u"software"_s || name == u"softwarecontext"_s; };
    return isSoftware(QQuickWindow::sceneGraphBackend()) || isSoftware(qEnvironmentVariable("QT_QUICK_BACKEND"));
}

void adaptStyle(QQmlEngine &engine)
{
    // One interceptor for the life of the program; an engine keeps a pointer to it.
    static StyleInterceptor hardware(false);
    static StyleInterceptor software(true);
    engine.addUrlInterceptor(usesSoftware() ? &software : &hardware);
}

} // namespace tavro::renderer_choice

#include "screens/common/app_context.h"

using namespace Qt::StringLiterals;

namespace tavro {

namespace {
QPointer<AppContext> s_instance;
}

AppContext::AppContext(DisplaySettingsService *displaySettings, QObject *parent)
    : QObject(parent), m_displaySettings(displaySettings)
{
}

void AppContext::setInstance(AppContext *instance)
{
    s_instance = instance;
}

AppContext *AppContext::instance()
{
    return s_instance;
}

AppContext *AppContext::create(QQmlEngine *, QJSEngine *engine)
{
    Q_ASSERT(s_instance);
    engine->setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

// A screen reader reads the title when the window gains focus and a task switcher lists it: the
// place comes first, and the program's name ends it as the desktop's other windows end theirs
// (Qt then adds no second one).
QString AppContext::windowTitle(const QString &place)
{
    return place.isEmpty() ? u"Tavro"_s : place + u" — Tavro"_s;
}

void AppContext::setStorageNotice(const QString &notice)
{
    if (notice == m_storageNotice)
        return;
    m_storageNotice = notice;
    Q_EMIT storageNoticeChanged();
}

void AppContext::startVocabularySync()
{
    if (m_syncStarted)
        return;
    m_syncStarted = true;
    // Fire and forget: the task finishes on its own; failures stay inside the service.
    const auto pull = [service = m_services.vocabulary] {
        [](VocabService service) -> QCoro::Task<> { co_await service.syncFromServer(); }(service);
    };
    if (m_companion && !m_companion->isSettled())
        connect(m_companion, &CompanionServer::settled, this, pull, Qt::SingleShotConnection);
    else
        pull();
}

} // namespace tavro

namespace tavro {

void AppContext::openFiles(const QStringList &files)
{
    m_waitingFiles.append(files);
    if (m_waitingFiles.isEmpty())
        return;
    if (isBackendSettled()) {
        Q_EMIT filesWaiting();
    } else if (!m_filesWaitForBackend) {
        // An import sent before a starting server answers would only fail.
        m_filesWaitForBackend = true;
        connect(m_companion, &CompanionServer::settled, this, [this] {
            m_filesWaitForBackend = false;
            if (!m_waitingFiles.isEmpty())
                Q_EMIT filesWaiting();
        }, Qt::SingleShotConnection);
    }
}

QString AppContext::takeWaitingFile()
{
    return hasWaitingFiles() ? m_waitingFiles.takeFirst() : QString();
}

} // namespace tavro

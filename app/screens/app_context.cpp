/*
 * Holds the single AppContext shared with QML. setInstance stores it in a guarded pointer, create
 * hands that same object to the QML engine, and startVocabularySync starts the vocabulary pull at
 * most once.
 */
#include "app_context.h"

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
    // C++ ownership keeps the JavaScript engine from deleting the shared object when it collects
    // its wrapper.
    engine->setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

QString AppContext::title() const
{
    return u"TAVRO – Read. Understand. Listen. Progress."_s;
}

void AppContext::startVocabularySync()
{
    if (m_syncStarted)
        return;
    m_syncStarted = true;
    // Fire and forget: the task finishes on its own; failures stay inside the service.
    [](VocabService service) -> QCoro::Task<> { co_await service.syncFromServer(); }(m_services.vocabulary);
}

} // namespace tavro

/*
 * Keeps the state of a word's definition sheet and fills it from asynchronous requests for the
 * meaning, the conjugation and the save. Each request captures the generation counter when it
 * starts. After its await, it applies its reply only if the model still exists and the generation
 * has not moved. open() and close() move the generation, so replies for an older word or a closed
 * sheet are dropped. Every change is announced through the one changed() signal that all QML
 * properties share.
 */
#include "sheets/word_definition_model.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QVariantMap>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcDefinition, "tavro.definition")

namespace tavro {

WordDefinitionModel::WordDefinitionModel(QObject *parent) : QObject(parent) {}

bool WordDefinitionModel::showsConjugation() const
{
    // A conjugation that arrived while the meaning loads or failed waits until the meaning shows.
    return !m_loading && !m_failure && m_conjugation && m_conjugation->isVerb;
}

QString WordDefinitionModel::conjugationHeading() const
{
    if (!m_conjugation || m_conjugation->infinitive.isEmpty())
        return u"Conjugation"_s;
    return u"Conjugation — "_s + m_conjugation->infinitive;
}

QVariantList WordDefinitionModel::tenses() const
{
    QVariantList list;
    if (!m_conjugation)
        return list;
    for (const VerbTense &tense : m_conjugation->tenses) {
        QVariantList forms;
        for (const QString &form : tense.forms)
            forms.append(QVariantMap{{u"text"_s, form}, {u"tapped"_s, isTappedForm(form, m_word)}});
        list.append(QVariantMap{{u"name"_s, tense.name}, {u"forms"_s, forms}});
    }
    return list;
}

bool WordDefinitionModel::isTappedForm(const QString &form, const QString &word)
{
    const QString wanted = word.trimmed().toCaseFolded();
    if (wanted.isEmpty())
        return false;
    const QString folded = form.trimmed().toCaseFolded();
    if (folded == wanted)
        return true;
    // Pronouns, auxiliaries, reflexives and elided articles stand beside the verb in a form.
    static const QRegularExpression separators(u"[\\s/,;()'’]+"_s);
    // Example: the form "(se) laver" with the word "Laver" folds to "(se) laver" and "laver", and
    // splitting gives "se" and "laver", which contains the word.
    return folded.split(separators, Qt::SkipEmptyParts).contains(wanted);
}

void WordDefinitionModel::open(const QString &word, const QString &context, const QString &bookLanguage,
                               const QString &nativeLanguage, const QString &sourceTitle)
{
    // Moving the generation first makes every reply still on its way for the previous word fail
    // its isCurrent check.
    const quint64 generation = ++m_generation;
    m_word = word;
    m_context = context;
    m_bookLanguage = bookLanguage;
    m_nativeLanguage = nativeLanguage;
    m_sourceTitle = sourceTitle;
    m_loading = true;
    m_meaning.reset();
    m_failure.reset();
    m_saving = false;
    m_saveFailure.clear();
    m_conjugation.reset();
    // This is read at once from the store, so the saved state is right before any reply arrives.
    m_saved = m_vocabulary.contains(word, bookLanguage);
    Q_EMIT changed();

    // Both requests start only after the fields are reset, since each one reads m_word and the
    // languages.
    fetchMeaning(generation, ++m_meaningRequest);
    fetchConjugation(generation);
}

void WordDefinitionModel::close()
{
    ++m_generation;
}

void WordDefinitionModel::retry()
{
    if (!m_failure)
        return;
    m_loading = true;
    m_failure.reset();
    Q_EMIT changed();
    // A new request number means that, within the current generation, only this request's reply is
    // applied.
    fetchMeaning(m_generation, ++m_meaningRequest);
}

void WordDefinitionModel::save()
{
    if (!m_meaning || m_saved || m_saving)
        return;
    m_saving = true;
    if (!m_saveFailure.isEmpty()) {
        m_saveFailure.clear();
        Q_EMIT changed();
    }
    saveToVocabulary(m_generation);
}

QCoro::Task<> WordDefinitionModel::fetchMeaning(quint64 generation, quint64 request)
{
    QPointer guard(this);
    const GroqService groq = m_groq;
    auto reply = co_await groq.getWordMeaning(m_word, m_context, m_bookLanguage, m_nativeLanguage);
    // The guard catches a model destroyed during the wait. The generation and request checks drop
    // replies meant for a closed sheet, a later word or an older retry.
    if (!guard || !isCurrent(generation) || request != m_meaningRequest)
        co_return;
    m_loading = false;
    if (reply)
        m_meaning = reply.value();
    else
        m_failure = tavro::failureText(reply.error());
    Q_EMIT changed();
}

QCoro::Task<> WordDefinitionModel::fetchConjugation(quint64 generation)
{
    QPointer guard(this);
    const GroqService groq = m_groq;
    auto reply = co_await groq.getConjugation(m_word, m_bookLanguage);
    if (!guard || !isCurrent(generation))
        co_return;
    // A conjugation failure is never shown: the section simply stays away.
    m_conjugation = reply ? reply.value() : VerbConjugation{};
    Q_EMIT changed();
}

QCoro::Task<> WordDefinitionModel::saveToVocabulary(quint64 generation)
{
    QPointer guard(this);
    const VocabService vocabulary = m_vocabulary;
    // The task owns its copies: the store write happens even when the sheet is closed meanwhile.
    const auto added = co_await vocabulary.add(m_word, m_context, *m_meaning, m_bookLanguage, m_nativeLanguage,
                                               m_sourceTitle);
    // If the model is gone, nothing is left to update. A save from an older generation has still
    // stored the word but leaves the newer sheet alone, whose open() already reset m_saving.
    if (!guard)
        co_return;
    if (isCurrent(generation)) {
        m_saving = false;
        if (added) {
            m_saved = true;
        } else {
            // The store's own words name files and system errors; the reader needs to know only
            // that the word is not in the list yet and that pressing again may work.
            qCWarning(lcDefinition).noquote() << "word not saved:" << added.error().message;
            m_saveFailure = u"The word could not be saved on this computer. Press Save to try again."_s;
        }
        Q_EMIT changed();
    }
}

} // namespace tavro

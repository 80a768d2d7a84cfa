#pragma once

#include "services/backend/groq_service.h"
#include "services/backend/vocab_service.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include <optional>

namespace tavro {

/// The state of the word definition sheet for the word it shows. open() starts the meaning and
/// the conjugation requests together; close() drops every reply still on its way, so a sheet that
/// was closed never changes. A save started before closing still stores the word.
///
/// The services are made here from the environment, exactly as the shell makes its own: they hold
/// no data, so this is the same vocabulary the rest of the program sees.
class WordDefinitionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString meaning READ meaning NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    Q_PROPERTY(bool saved READ saved NOTIFY changed)
    /// Why the last press of Save stored nothing; empty once a save is under way again.
    Q_PROPERTY(QString saveFailureText READ saveFailureText NOTIFY changed)
    Q_PROPERTY(bool showsConjugation READ showsConjugation NOTIFY changed)
    Q_PROPERTY(QString conjugationHeading READ conjugationHeading NOTIFY changed)
    /// Per tense {name, forms: [{text, tapped}]}; `tapped` marks the form met in the book.
    Q_PROPERTY(QVariantList tenses READ tenses NOTIFY changed)

public:
    explicit WordDefinitionModel(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    QString meaning() const { return m_meaning.value_or(QString()); }
    bool failed() const { return m_failure.has_value(); }
    QString failureText() const { return m_failure.value_or(QString()); }
    bool saved() const { return m_saved; }
    QString saveFailureText() const { return m_saveFailure; }
    bool showsConjugation() const;
    QString conjugationHeading() const;
    QVariantList tenses() const;

    /// A fresh sheet for a word: nothing of the previous word remains.
    Q_INVOKABLE void open(const QString &word, const QString &context, const QString &bookLanguage,
                          const QString &nativeLanguage, const QString &sourceTitle);
    /// The sheet is gone: replies that arrive from now on are dropped.
    Q_INVOKABLE void close();
    /// Asks for the meaning again after a failure; the conjugation is not asked again.
    Q_INVOKABLE void retry();
    /// Saves the word with its meaning; does nothing before a meaning is there, once saved, or
    /// while a save is under way. When the word cannot be stored, saveFailureText says so and the
    /// sheet keeps the word and its meaning for another press.
    Q_INVOKABLE void save();

    /// Whether a conjugated form is the word met in the book: the same text, or one of the form's
    /// words ("ich gehe" for "gehe", "j'aime" for "aime"), in any letter case.
    static bool isTappedForm(const QString &form, const QString &word);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> fetchMeaning(quint64 generation, quint64 request);
    QCoro::Task<> fetchConjugation(quint64 generation);
    QCoro::Task<> saveToVocabulary(quint64 generation);
    bool isCurrent(quint64 generation) const { return generation == m_generation; }

    GroqService m_groq;
    VocabService m_vocabulary;
    quint64 m_generation = 0;
    quint64 m_meaningRequest = 0;

    QString m_word, m_context, m_bookLanguage, m_nativeLanguage, m_sourceTitle;
    bool m_loading = false;
    std::optional<QString> m_meaning;
    std::optional<QString> m_failure;
    bool m_saved = false;
    bool m_saving = false;
    QString m_saveFailure;
    std::optional<VerbConjugation> m_conjugation;
};

} // namespace tavro

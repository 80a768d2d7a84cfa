#pragma once

#include "services/backend/backend_client.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

namespace tavro {

/// One tense of a conjugation: its name as the backend gives it and its forms in reply order.
struct VerbTense {
    QString name;
    QStringList forms;

    /// "name" text (absent or null: empty); "forms" an array whose elements are taken in their
    /// text form (absent or null: none). Another kind fails the read.
    static Result<VerbTense> fromJson(const Json &object);
    friend bool operator==(const VerbTense &, const VerbTense &) = default;
};

/// The conjugation reply. The empty conjugation (not a verb) is the default value.
struct VerbConjugation {
    bool isVerb = false;
    QString infinitive;
    QList<VerbTense> tenses;

    /// Only the JSON value true in "isVerb" makes a verb; anything else gives the empty
    /// conjugation without reading further. A member of the wrong kind fails the read.
    static Result<VerbConjugation> fromJson(const Json &object);
    friend bool operator==(const VerbConjugation &, const VerbConjugation &) = default;
};

/// Asks the backend for a word's meaning in context and for its conjugation. Holds no data.
class GroqService {
public:
    explicit GroqService(BackendClient client = BackendClient::fromEnvironment());

    /// The meaning, written in `nativeLanguage`, of `word` as used in `context`.
    QCoro::Task<Result<QString>> getWordMeaning(QString word, QString context, QString bookLanguage,
                                                QString nativeLanguage) const;
    QCoro::Task<Result<VerbConjugation>> getConjugation(QString word, QString bookLanguage) const;

private:
    BackendClient m_client;
};

} // namespace tavro

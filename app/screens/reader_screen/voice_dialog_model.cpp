/*
 * Holds the dialog's working copy of the learner's language, the book locale, the voice list and
 * the chosen voice. begin() fills that copy and save() hands it to the reader. Choosing a book
 * language starts an asynchronous voice listing. When it completes, the listing replaces the
 * locale, the voices and the voice together, unless the dialog has closed or the object is gone.
 * Every change emits changed(), which refreshes all derived properties: the indexes, the labels,
 * the gender flags and the box text.
 */
#include "screens/reader_screen/voice_dialog_model.h"

#include "core/languages.h"
#include "screens/reader_screen/reader_view_model.h"
#include "services/reading/reading_service.h"
#include "services/reading/voice_gender.h"
#include "services/reading/voice_naming.h"

#include <QPointer>

#include <algorithm>

namespace tavro {

namespace {

// True when at least one listed voice is classified as that gender. An empty list gives false.
bool anyOf(const QStringList &voices, VoiceGender gender)
{
    return std::any_of(voices.begin(), voices.end(),
                       [gender](const QString &voice) { return classifyVoiceGender(voice) == gender; });
}

} // namespace

void VoiceDialogModel::begin(const QString &nativeLanguage, const QString &locale, const QString &voice,
                             const QStringList &voices)
{
    m_open = true;
    m_nativeLanguage = nativeLanguage;
    m_locale = locale;
    m_voice = voice;
    m_voices = voices;
    Q_EMIT changed();
}

QStringList VoiceDialogModel::nativeLanguages() const
{
    return tavro::nativeLanguages();
}

QStringList VoiceDialogModel::bookLanguages() const
{
    QStringList names;
    for (const TtsLanguage &language : ttsLanguages())
        names.append(language.name);
    return names;
}

int VoiceDialogModel::nativeIndex() const
{
    // Gives -1 when the stored learner language is not among the offered ones.
    return int(tavro::nativeLanguages().indexOf(m_nativeLanguage));
}

int VoiceDialogModel::bookLanguageIndex() const
{
    const auto &languages = ttsLanguages();
    // Matches by locale, not by name, and gives -1 for a locale that no book language uses.
    for (int i = 0; i < languages.size(); ++i) {
        if (languages.at(i).locale == m_locale)
            return i;
    }
    return -1;
}

void VoiceDialogModel::chooseNativeLanguage(int index)
{
    if (index < 0 || index >= tavro::nativeLanguages().size())
        return;
    m_nativeLanguage = tavro::nativeLanguages().at(index);
    Q_EMIT changed();
}

void VoiceDialogModel::chooseBookLanguage(int index)
{
    if (index < 0 || index >= ttsLanguages().size())
        return;
    // Only starts the listing. m_locale stays the old value until the voices arrive, so
    // bookLanguageIndex keeps showing the previous choice meanwhile.
    listVoices(ttsLanguages().at(index).locale);
}

QCoro::Task<> VoiceDialogModel::listVoices(QString locale)
{
    // The guard notices that the model was destroyed during the wait, and m_open notices a close()
    // or save() in between. Two listings in flight each write when they complete, so the later
    // completion wins.
    QPointer guard(this);
    const QStringList voices = co_await ReadingService::voicesForLang(locale);
    if (!guard || !m_open)
        co_return;
    m_locale = locale;
    m_voices = voices;
    // A new locale resets the voice to its first listed voice, or to empty (the engine default)
    // when the list is empty.
    m_voice = voices.isEmpty() ? QString() : voices.first();
    Q_EMIT changed();
}

void VoiceDialogModel::chooseGender(bool female)
{
    const VoiceGender wanted = female ? VoiceGender::Female : VoiceGender::Male;
    // Takes the first match in list order. With no voice of that gender, nothing changes and no
    // signal is emitted.
    for (const QString &voice : std::as_const(m_voices)) {
        if (classifyVoiceGender(voice) == wanted) {
            m_voice = voice;
            Q_EMIT changed();
            return;
        }
    }
}

void VoiceDialogModel::chooseVoice(int index)
{
    if (index < 0 || index >= m_voices.size())
        return;
    m_voice = m_voices.at(index);
    Q_EMIT changed();
}

QStringList VoiceDialogModel::voiceLabels() const
{
    const QHash<QString, QString> labels = friendlyVoiceLabels(m_voices);
    QStringList shown;
    for (const QString &voice : m_voices)
        shown.append(labels.value(voice, voice));
    return shown;
}

QString VoiceDialogModel::voiceText() const
{
    // Without a stored voice the engine speaks in its default one: the box says so rather than
    // standing empty. A stored voice that the engine no longer lists is shown by its name.
    if (m_voice.isEmpty())
        return QStringLiteral("Default voice");
    return friendlyVoiceLabels(m_voices).value(m_voice, m_voice);
}

bool VoiceDialogModel::hasFemale() const
{
    return anyOf(m_voices, VoiceGender::Female);
}

bool VoiceDialogModel::hasMale() const
{
    return anyOf(m_voices, VoiceGender::Male);
}

bool VoiceDialogModel::femaleSelected() const
{
    // An empty voice (the engine default) selects neither gender.
    return !m_voice.isEmpty() && classifyVoiceGender(m_voice) == VoiceGender::Female;
}

bool VoiceDialogModel::maleSelected() const
{
    return !m_voice.isEmpty() && classifyVoiceGender(m_voice) == VoiceGender::Male;
}

void VoiceDialogModel::playSample(ReaderViewModel *reader)
{
    // There is no sample for the default voice.
    if (m_voice.isEmpty())
        return;
    if (reader)
        reader->pauseIfPlaying();
    ReadingService::previewVoice(m_voice, m_locale);
}

void VoiceDialogModel::save(ReaderViewModel *reader)
{
    if (reader)
        reader->saveLanguageChoice(m_nativeLanguage, m_locale, m_voice, m_voices);
    // Closes without emitting changed().
    m_open = false;
}

} // namespace tavro

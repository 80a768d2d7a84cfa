#include "speech/espeak_synthesiser.h"

#include "speech/speech_log.h"
#include "core/languages.h"

#include <QHash>
#include <QLocale>
#include <QMutexLocker>
#include <QRecursiveMutex>

#include <espeak-ng/speak_lib.h>

using namespace Qt::StringLiterals;

namespace tavro {

namespace {

// Where the synth callback puts what espeak-ng produces; set only for the duration of one
// espeak_Synth call, which in synchronous mode runs the callback on the calling thread.
struct Collector {
    QByteArray pcm;
    QList<espeak_EVENT> words;
};
Collector *currentCollector = nullptr;

// espeak-ng keeps its voice, parameters and callback target in globals: the reader on the
// interface thread and a deck export on a worker take turns.
QRecursiveMutex espeakLock;

int collect(short *samples, int count, espeak_EVENT *events)
{
    if (!currentCollector)
        return 1; // abort: nobody is listening
    if (samples && count > 0)
        currentCollector->pcm.append(reinterpret_cast<const char *>(samples), count * int(sizeof(short)));
    for (espeak_EVENT *event = events; event && event->type != espeakEVENT_LIST_TERMINATED; ++event) {
        if (event->type == espeakEVENT_WORD)
            currentCollector->words.append(*event);
    }
    return 0;
}

/// The espeak-ng language tags to try for a locale, best first: with the region, then without.
QList<QByteArray> espeakLanguagesFor(const QString &locale)
{
    const QByteArray full = locale.toLower().toUtf8();
    const QByteArray code = full.left(full.indexOf('-') < 0 ? full.size() : full.indexOf('-'));
    // espeak-ng's plain Mandarin voice ("cmn", Latin read as English) speaks a Chinese character
    // as its pinyin spelled out in English, tone digit and all ("ni three hao three"); the pinyin
    // one reads the characters themselves.
    if (code == "zh" || code == "cmn")
        return {"cmn-latn-pinyin", full, code};
    return {full, code};
}

/// The language of a locale by its English name, for messages: "Mongolian" for "mn-MN".
QString languageName(const QString &locale)
{
    if (const auto name = languageNameForLocale(locale))
        return *name;
    const QLocale::Language language = QLocale(locale).language();
    return language == QLocale::C ? locale : QLocale::languageToString(language);
}

bool isWordCodePoint(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

bool isApostrophe(char32_t c)
{
    return c == U'\'' || c == U'\u2019';
}

char32_t codePointAt(const QString &text, int i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    return c.unicode();
}

int codePointWidth(const QString &text, int i)
{
    return codePointAt(text, i) > 0xFFFF ? 2 : 1;
}

int previousCodePointStart(const QString &text, int i)
{
    if (i >= 2 && text.at(i - 1).isLowSurrogate() && text.at(i - 2).isHighSurrogate())
        return i - 2;
    return i - 1;
}

} // namespace

int SynthesisedSpeech::durationMs() const
{
    if (sampleRate <= 0)
        return 0;
    return int(qint64(pcm.size() / 2) * 1000 / sampleRate);
}

EspeakSynthesiser &EspeakSynthesiser::instance()
{
    static EspeakSynthesiser synthesiser;
    return synthesiser;
}

Result<void> EspeakSynthesiser::ensureReady()
{
    const QMutexLocker locked(&espeakLock);
    if (!m_initialised) {
        m_initialised = true;
        // Synchronous mode: espeak_Synth returns once the whole utterance has been produced, calling
        // collect() on this thread. espeakINITIALIZE_DONT_EXIT keeps a missing data directory from
        // ending the program.
        m_sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (m_sampleRate > 0)
            espeak_SetSynthCallback(collect);
        else
            qCWarning(lcSpeech) << "espeak-ng could not be initialised";
    }
    if (m_sampleRate <= 0)
        return Error{QStringLiteral("The built-in speech engine is not available")};
    return {};
}

QList<VoiceInfo> EspeakSynthesiser::voices()
{
    const QMutexLocker locked(&espeakLock);
    QList<VoiceInfo> result;
    if (!ensureReady())
        return result;
    const espeak_VOICE **list = espeak_ListVoices(nullptr);
    for (; list && *list; ++list) {
        const espeak_VOICE *voice = *list;
        if (!voice->name || !voice->languages || !voice->identifier)
            continue;
        if (QByteArray(voice->identifier).startsWith("mb/"))
            continue;
        // languages: a priority byte, then a zero-terminated name; the first is the main one.
        const QString language = QString::fromUtf8(voice->languages + 1);
        // The plain Mandarin voice reads Chinese characters as English (see espeakLanguagesFor):
        // offered, it would be a choice that makes a Chinese book unintelligible.
        if (language == u"cmn")
            continue;
        result.append({QString::fromUtf8(voice->name), localeForEspeakLanguage(language)});
    }
    return result;
}

Result<void> EspeakSynthesiser::applyParameters(const EspeakParameters &parameters)
{
    espeak_ERROR status = EE_INTERNAL_ERROR;
    if (!parameters.voiceName.isEmpty())
        status = espeak_SetVoiceByName(parameters.voiceName.toUtf8().constData());
    if (status != EE_OK) {
        // No voice chosen, or an unknown name (say one stored from the system engine): pick by
        // language. When espeak-ng has none it keeps the voice it had, which would read the text
        // as another language: that is refused instead.
        for (const QByteArray &language : espeakLanguagesFor(parameters.locale)) {
            espeak_VOICE wanted{};
            wanted.languages = language.constData();
            status = espeak_SetVoiceByProperties(&wanted);
            if (status == EE_OK)
                break;
        }
    }
    if (status != EE_OK)
        return Error{QStringLiteral("Tavro's built-in speech has no %1 voice").arg(languageName(parameters.locale))};
    espeak_SetParameter(espeakRATE, parameters.wordsPerMinute, 0);
    espeak_SetParameter(espeakPITCH, parameters.pitch, 0);
    espeak_SetParameter(espeakVOLUME, parameters.volume, 0);
    return {};
}

Result<SynthesisedSpeech> EspeakSynthesiser::synthesise(const QString &text, const EspeakParameters &parameters)
{
    const QMutexLocker locked(&espeakLock);
    if (auto ready = ensureReady(); !ready)
        return ready.error();
    if (auto applied = applyParameters(parameters); !applied)
        return applied.error();

    Collector collector;
    currentCollector = &collector;
    const QByteArray utf8 = text.toUtf8();
    // No espeakENDPAUSE: the reading service leaves its own gap between utterances.
    const espeak_ERROR status = espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8, nullptr, nullptr);
    currentCollector = nullptr;
    if (status != EE_OK)
        return Error{QStringLiteral("The built-in speech engine failed to synthesise the text")};

    SynthesisedSpeech speech;
    speech.pcm = std::move(collector.pcm);
    speech.sampleRate = m_sampleRate;
    const QList<int> offsets = codePointOffsets(text);
    for (const espeak_EVENT &event : collector.words) {
        SpokenWord word = wordAtCodePoint(text, offsets, event.text_position);
        if (word.start == word.end)
            continue;
        // A number is spoken as several words reported at the same place: keep its first moment.
        if (!speech.words.isEmpty() && speech.words.last().start == word.start)
            continue;
        word.audioMs = event.audio_position;
        speech.words.append(word);
    }
    return speech;
}

VoiceInfo EspeakSynthesiser::currentVoice() const
{
    const espeak_VOICE *voice = m_initialised ? espeak_GetCurrentVoice() : nullptr;
    if (!voice || !voice->name || !voice->languages)
        return {};
    return {QString::fromUtf8(voice->name), localeForEspeakLanguage(QString::fromUtf8(voice->languages + 1))};
}

QString localeForEspeakLanguage(const QString &language)
{
    static const QHash<QString, QString> defaultRegions = {
        {u"de"_s, u"DE"_s}, {u"en"_s, u"US"_s}, {u"fr"_s, u"FR"_s}, {u"es"_s, u"ES"_s},
        {u"it"_s, u"IT"_s}, {u"pt"_s, u"PT"_s}, {u"ru"_s, u"RU"_s}, {u"ja"_s, u"JP"_s},
        {u"zh"_s, u"CN"_s}, {u"ar"_s, u"SA"_s},
    };
    const QStringList parts = language.toLower().split(u'-', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    QString code = parts.first();
    if (code == u"cmn")
        code = u"zh"_s; // espeak-ng names Mandarin by its own code; programs know it as zh
    QString region;
    for (qsizetype i = 1; i < parts.size() && region.isEmpty(); ++i) {
        const QString &part = parts.at(i);
        if (part == u"x")
            break; // private-use subtags follow
        const bool letters = part.size() == 2 && part.at(0).isLetter() && part.at(1).isLetter();
        const bool digits = part.size() == 3 && part.at(0).isDigit() && part.at(1).isDigit() && part.at(2).isDigit();
        if (letters || digits)
            region = part.toUpper();
    }
    if (region.isEmpty())
        region = defaultRegions.value(code);
    if (region.isEmpty()) {
        const QLocale locale(code);
        const QString territory = QLocale::territoryToCode(locale.territory());
        // Only a country: a language of no country (Lojban, Esperanto) reports the world, "001".
        if (locale.language() != QLocale::C && territory.size() == 2)
            region = territory;
    }
    return region.isEmpty() ? code : code + u'-' + region;
}

QList<int> codePointOffsets(const QString &text)
{
    QList<int> offsets;
    offsets.reserve(text.size() + 1);
    for (int i = 0; i < text.size(); i += codePointWidth(text, i))
        offsets.append(i);
    offsets.append(int(text.size()));
    return offsets;
}

SpokenWord wordAtCodePoint(const QString &text, const QList<int> &offsets, int position)
{
    const int size = int(text.size());
    const int index = qBound(0, position - 1, int(offsets.size()) - 1);
    int start = offsets.at(index);
    while (start < size && !isWordCodePoint(codePointAt(text, start)))
        start += codePointWidth(text, start);
    if (start >= size)
        return {size, size, 0};
    // An apostrophe between letters belongs to the word ("don't", "l'homme").
    while (start > 0) {
        const int previous = previousCodePointStart(text, start);
        const char32_t c = codePointAt(text, previous);
        if (!isWordCodePoint(c) && !(isApostrophe(c) && previous > 0
                                     && isWordCodePoint(codePointAt(text, previousCodePointStart(text, previous)))))
            break;
        start = previous;
    }
    int end = start;
    while (end < size) {
        const char32_t c = codePointAt(text, end);
        const int next = end + codePointWidth(text, end);
        if (!isWordCodePoint(c) && !(isApostrophe(c) && next < size && isWordCodePoint(codePointAt(text, next))))
            break;
        end = next;
    }
    return {start, end, 0};
}

} // namespace tavro

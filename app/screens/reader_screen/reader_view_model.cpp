/*
 * Holds one open book for the reader screen: it paginates a library entry, tracks the highlighted
 * sentence and the shown page, and drives a ReadingService that is created only once SpeechStartup
 * reports ready. QML calls the invokables, and this class answers through property signals and
 * view requests such as animateToView and followSentence. Sentence and state reports from the
 * service flow back through onIndex and onState, which move the position, schedule a debounced
 * progress save and run the timer that hides the controls. Every coroutine re-checks a QPointer
 * guard and m_closed after each suspension. open() or openEntry() comes once, then close() once,
 * and the destructor calls close() itself.
 */
#include "screens/reader_screen/reader_view_model.h"

#include "core/languages.h"
#include "models/library_entry.h"
#include "screens/common/app_context.h"
#include "services/library/display_settings_service.h"
#include "services/reading/word_segmentation.h"
#include "speech/speech_startup.h"

#include <QClipboard>
#include <QCoro/QCoroTimer>
#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace tavro {

namespace {

// Maps the service's state onto the QML enum; Idle, and any value the switch does not list,
// becomes Idle.
ReaderViewModel::State toState(ReadingState state)
{
    switch (state) {
    case ReadingState::Playing:
        return ReaderViewModel::Playing;
    case ReadingState::Paused:
        return ReaderViewModel::Paused;
    case ReadingState::Idle:
        break;
    }
    return ReaderViewModel::Idle;
}

} // namespace

// Settings and the progress service come from AppContext when one exists. Only the two stored
// drills are seeded from the settings, so looping always starts off.
ReaderViewModel::ReaderViewModel(QObject *parent) : QObject(parent)
{
    if (AppContext *context = AppContext::instance()) {
        m_settings = context->displaySettings();
        m_progress = context->services().progress;
    }
    if (m_settings) {
        m_pauseAfterSentence = m_settings->pauseAfterSentence();
        m_shadowingGap = m_settings->shadowingGap();
    }
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(hideControlsMs);
    // The hide timer is single-shot: a reset restarts the 4000 ms count, and it hides the controls
    // only while still playing.
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        if (!m_closed && m_state == Playing)
            setControlsVisible(false);
    });
    // The save timer debounces writes: each restart pushes the save 2000 ms past the latest
    // change.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(saveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &ReaderViewModel::saveProgressNow);
}

ReaderViewModel::~ReaderViewModel()
{
    // close() disconnects and disposes the speech and saves the position before the engine is
    // handed to deleteLater.
    close();
    // Stopping the speech queued the engine's end-of-utterance report for the speak() that waits
    // for it; the engine must outlive that report, so it goes only after the pending events.
    if (m_speech)
        m_speech.release()->deleteLater();
}

// An id the library does not know only sets m_bookId, so the screen sees bookFound false; m_opened
// stays false, so close() saves nothing for it.
void ReaderViewModel::open(const QString &bookId)
{
    AppContext *context = AppContext::instance();
    const std::optional<LibraryEntry> entry = context ? context->library().get(bookId) : std::nullopt;
    if (!entry) {
        m_bookId = bookId;
        Q_EMIT bookChanged();
        return;
    }
    // The saved position comes from the local progress record and is clamped in openEntry.
    const ProgressRecord saved = m_progress.getLocal(bookId);
    openEntry(*entry, int(saved.sentenceIdx), int(saved.pageIdx));
}

void ReaderViewModel::openEntry(const LibraryEntry &entry, int initialSentence, int initialPage)
{
    // A second open is ignored, so each reader holds one book for its lifetime.
    if (m_opened)
        return;
    m_opened = true;
    m_found = true;
    m_bookId = entry.id;
    m_title = entry.title;

    // createSpeech returns at once when the engine is not chosen yet and retries itself when
    // SpeechStartup becomes ready.
    createSpeech();
    if (m_settings) {
        // Read once: afterwards only the language dialog changes them.
        m_nativeLanguage = m_settings->nativeLanguage();
        m_bookLocale = m_settings->bookLanguageTTS();
    }
    // The book's own language, where one was found; the global setting stands in for the rest.
    if (entry.language && languageNameForLocale(*entry.language))
        m_bookLocale = *entry.language;
    // Saved positions are clamped into the new pagination: with 120 sentences a saved index of 500
    // becomes 119, and an empty book keeps index 0. With 10 pages a saved page 12 becomes 9.
    m_pages = paginate(entry.pageTexts, entry.text);
    const int sentences = sentenceCount();
    m_currentIndex = sentences == 0 ? 0 : std::clamp(initialSentence, 0, sentences - 1);
    m_currentPage = std::clamp(initialPage, 0, pageCount() - 1);

    Q_EMIT bookChanged();
    Q_EMIT layoutChanged();
    Q_EMIT positionChanged();
    Q_EMIT languagesChanged();
    // The returned task is not awaited; it runs on its own after a short delay.
    loadVoices();
}

void ReaderViewModel::createSpeech()
{
    // The early return makes repeated calls harmless: the single-shot retry and the run coroutines
    // can all call this, and only one service is ever built.
    if (m_speech || m_closed)
        return;
    if (!SpeechStartup::instance().isReady()) {
        // SingleShotConnection removes the link after the first ready signal, so the retry happens
        // once.
        connect(&SpeechStartup::instance(), &SpeechStartup::ready, this, &ReaderViewModel::createSpeech,
                Qt::SingleShotConnection);
        return;
    }
    m_speech = std::make_unique<ReadingService>();
    connect(m_speech.get(), &ReadingService::stateChanged, this, &ReaderViewModel::onState);
    connect(m_speech.get(), &ReadingService::currentIndexChanged, this, &ReaderViewModel::onIndex);
    connect(m_speech.get(), &ReadingService::speechFailed, this, [this](const QString &message) {
        Q_EMIT speechNotice(tr("Reading paused: %1.").arg(message));
    });
    // Speed, drills and a pending voice chosen before the engine existed are applied here.
    // std::exchange hands the voice over and empties m_pendingVoice.
    if (m_speed != ReadingService::defaultSpeed)
        m_speech->setSpeechRate(m_speed);
    applyDrills();
    if (!m_pendingVoice.isEmpty())
        m_speech->setVoice(std::exchange(m_pendingVoice, QString()));
}

void ReaderViewModel::close()
{
    // close is idempotent. The disconnect comes before dispose so that reports produced while the
    // service shuts down do not reach onState or onIndex.
    if (m_closed)
        return;
    if (m_speech) {
        disconnect(m_speech.get(), nullptr, this, nullptr);
        m_speech->dispose();
    }
    m_hideTimer.stop();
    m_saveTimer.stop();
    // A reader whose book was never opened has nothing to save.
    if (m_opened)
        saveProgressNow();
    m_closed = true;
}

// --- Reading ---------------------------------------------------------------------------------

void ReaderViewModel::playPause()
{
    // Nothing to read in an empty book. The task is started but not awaited.
    if (m_closed || sentenceCount() == 0)
        return;
    runPlayPause();
}

QCoro::Task<> ReaderViewModel::runPlayPause()
{
    QPointer guard(this);
    // Before the engine is chosen, this waits for SpeechStartup and then creates the service
    // itself.
    if (!m_speech) {
        // The first seconds of a run: the engine is still being chosen.
        co_await SpeechStartup::instance().whenReady();
        if (!guard || m_closed)
            co_return;
        createSpeech();
    }
    ReadingService *const speech = m_speech.get();
    // The action follows m_state, which changes only through onState. Idle starts the whole
    // sentence list at the highlighted sentence, Playing pauses and Paused resumes, both in the
    // book's locale.
    switch (m_state) {
    case Idle:
        co_await speech->startFrom(m_pages.sentences, m_currentIndex, m_bookLocale);
        break;
    case Playing:
        co_await speech->pause();
        break;
    case Paused:
        co_await speech->resume(m_bookLocale);
        break;
    }
    // After the await the reader may have been destroyed or closed; only a live, open reader
    // touches its timer.
    if (!guard || m_closed)
        co_return;
    resetHideTimer();
}

void ReaderViewModel::tapSentence(int index)
{
    // Out-of-range indexes from the view are dropped.
    if (m_closed || index < 0 || index >= sentenceCount())
        return;
    runTapSentence(index);
}

QCoro::Task<> ReaderViewModel::runTapSentence(int index)
{
    QPointer guard(this);
    // The highlight moves before any speech does.
    setPosition(index, m_currentPage);
    if (!m_speech) {
        co_await SpeechStartup::instance().whenReady();
        if (!guard || m_closed)
            co_return;
        createSpeech();
    }
    // startFrom runs whatever the current state is, so a tap restarts reading at the tapped
    // sentence.
    co_await m_speech->startFrom(m_pages.sentences, index, m_bookLocale);
    if (!guard || m_closed)
        co_return;
    // Shows the controls and restarts their hide countdown, as any other tap does.
    userInteraction();
}

void ReaderViewModel::stop()
{
    if (m_closed)
        return;
    runStop();
}

QCoro::Task<> ReaderViewModel::runStop()
{
    QPointer guard(this);
    // Without a speech service there is nothing to stop, and the reset happens at once.
    if (m_speech) {
        co_await m_speech->stop();
        if (!guard || m_closed)
            co_return;
    }
    // Stop returns to the book's start: position 0/0, an ease-out animation to view 0, and an
    // immediate save instead of the debounced one.
    setPosition(0, 0);
    Q_EMIT animateToView(0, turnMs, false);
    saveProgressNow();
}

void ReaderViewModel::setSpeed(double speed)
{
    // The speed is kept even before the engine exists; createSpeech applies it later.
    if (m_speed == speed)
        return;
    m_speed = speed;
    Q_EMIT speedChanged();
    if (m_speech && !m_closed)
        m_speech->setSpeechRate(speed);
}

void ReaderViewModel::replaySentence()
{
    if (m_closed || sentenceCount() == 0)
        return;
    // Replays the highlighted sentence at normal pace; replaySlower passes
    // ReadingService::slowerPace instead.
    runReplay(1.0);
}

void ReaderViewModel::replaySlower()
{
    if (m_closed || sentenceCount() == 0)
        return;
    runReplay(ReadingService::slowerPace);
}

QCoro::Task<> ReaderViewModel::runReplay(double pace)
{
    QPointer guard(this);
    if (!m_speech) {
        co_await SpeechStartup::instance().whenReady();
        if (!guard || m_closed)
            co_return;
        createSpeech();
    }
    // replay gets the whole sentence list and the highlighted index, which works also while paused
    // or idle.
    co_await m_speech->replay(m_pages.sentences, m_currentIndex, m_bookLocale, pace);
    if (!guard || m_closed)
        co_return;
    resetHideTimer();
}

void ReaderViewModel::toggleLooping()
{
    if (m_closed)
        return;
    // Looping is not written to the settings, unlike the other two drills.
    m_looping = !m_looping;
    applyDrills();
    Q_EMIT drillsChanged();
}

void ReaderViewModel::togglePauseAfterSentence()
{
    if (m_closed)
        return;
    m_pauseAfterSentence = !m_pauseAfterSentence;
    if (m_settings)
        m_settings->setPauseAfterSentence(m_pauseAfterSentence);
    applyDrills();
    Q_EMIT drillsChanged();
}

void ReaderViewModel::toggleShadowingGap()
{
    if (m_closed)
        return;
    m_shadowingGap = !m_shadowingGap;
    if (m_settings)
        m_settings->setShadowingGap(m_shadowingGap);
    applyDrills();
    Q_EMIT drillsChanged();
}

void ReaderViewModel::applyDrills()
{
    // When the engine is still missing, the toggles only change the fields.
    if (!m_speech)
        return; // createSpeech applies them once the engine is chosen
    m_speech->setLooping(m_looping);
    m_speech->setPauseAfterSentence(m_pauseAfterSentence);
    m_speech->setShadowing(m_shadowingGap);
}

void ReaderViewModel::onIndex(int index)
{
    // Indexes outside the book are dropped before they are used to index the pagination tables.
    if (m_closed || index < 0 || index >= sentenceCount())
        return;
    const int page = m_pages.sentencePage.at(index);
    setPosition(index, page);
    // The view index is derived from the sentence's page and the current grouping, and inPage is
    // the sentence's place within that page.
    Q_EMIT followSentence(views::viewOfPage(page, pagesPerView()), page, m_pages.sentenceInPage.at(index));
    // Saves are debounced, so continuous reading writes about once per 2 s pause in sentence
    // changes, not once per sentence.
    scheduleProgressSave();
    resetHideTimer();
}

void ReaderViewModel::onState(ReadingState state)
{
    if (m_closed)
        return;
    m_state = toState(state);
    Q_EMIT readingStateChanged();
    // While playing, the controls show and then hide after the timeout; in any other state they
    // stay visible.
    if (m_state == Playing) {
        resetHideTimer();
    } else {
        m_hideTimer.stop();
        setControlsVisible(true);
    }
}

// --- Pages -----------------------------------------------------------------------------------

void ReaderViewModel::setWindowWidth(double width)
{
    const int before = pagesPerView();
    m_windowWidth = width;
    // Widths that keep the same pages per view change nothing.
    if (pagesPerView() == before)
        return;
    // The views are grouped anew; what the page view reports meanwhile is no turn of the user.
    m_regrouping = true;
    Q_EMIT layoutChanged();
    m_regrouping = false;
    if (m_opened && !m_closed)
        Q_EMIT jumpToView(views::viewOfPage(m_currentPage, pagesPerView()));
}

void ReaderViewModel::nextPage()
{
    // Moves by a whole view: with two pages per view and 10 pages, page 8 goes to min(10, 9) = 9.
    if (m_closed || m_currentPage >= pageCount() - 1)
        return;
    turnTo(std::min(m_currentPage + pagesPerView(), pageCount() - 1));
}

void ReaderViewModel::previousPage()
{
    if (m_closed || m_currentPage <= 0)
        return;
    // With two pages per view, page 1 goes to clamp(-1, 0, …) = 0.
    turnTo(std::clamp(m_currentPage - pagesPerView(), 0, pageCount() - 1));
}

void ReaderViewModel::turnTo(int page)
{
    // Turning keeps the highlighted sentence and moves only the page, with an ease-in-out
    // animation.
    setPosition(m_currentIndex, page);
    Q_EMIT animateToView(views::viewOfPage(page, pagesPerView()), turnMs, true);
    scheduleProgressSave();
}

void ReaderViewModel::viewShown(int view)
{
    // A swipe in the page view arrives here. Reports before opening, after closing, during
    // regrouping or out of range are ignored.
    if (m_closed || m_regrouping || !m_opened || view < 0 || view >= viewCount())
        return;
    // The view's first page is capped at the last page of the book.
    const int page = std::min(views::firstPageOfView(view, pagesPerView()), pageCount() - 1);
    setPosition(m_currentIndex, page);
    scheduleProgressSave();
}

QVariantList ReaderViewModel::pageRows(int page) const
{
    QVariantList rows;
    // Pages outside the book give an empty list.
    if (page < 0 || page >= pageCount())
        return rows;
    const QStringList &sentences = m_pages.pageSentences.at(page);
    const QList<int> &starts = m_pages.pageParagraphStarts.at(page);
    const int first = m_pages.pageStart.at(page);
    rows.reserve(sentences.size());
    for (int j = 0; j < sentences.size(); ++j) {
        // A sentence opens a paragraph when it is first on the page or listed in the page's
        // paragraph starts. It ends one when it is last or the next sentence starts one. With
        // three sentences and starts {2}, only sentence 2 stands alone and may become a heading.
        const bool opensParagraph = j == 0 || starts.contains(j);
        const bool endsParagraph = j + 1 == sentences.size() || starts.contains(j + 1);
        const SentenceWords words = splitWords(sentences.at(j));
        rows.append(QVariantMap{
            {u"text"_s, sentences.at(j)},
            {u"index"_s, first + j},
            {u"words"_s, words.words},
            {u"spaceAfter"_s, QVariant::fromValue(words.spaceAfter)},
            // Its first strong letter decides, as it does for a paragraph of Unicode text.
            {u"rightToLeft"_s, sentences.at(j).isRightToLeft()},
            {u"gapBefore"_s, j > 0 && starts.contains(j)},
            {u"heading"_s, looksLikeHeading(sentences.at(j), opensParagraph && endsParagraph)},
        });
    }
    return rows;
}

// No signal when neither value changes.
void ReaderViewModel::setPosition(int index, int page)
{
    if (index == m_currentIndex && page == m_currentPage)
        return;
    m_currentIndex = index;
    m_currentPage = page;
    Q_EMIT positionChanged();
}

double ReaderViewModel::readFraction() const
{
    // The fraction is reached sentences over all: index 50 of 200 gives 0.25, and the last
    // sentence gives 199/200 = 0.995.
    return sentenceCount() == 0 ? 0.0 : double(m_currentIndex) / sentenceCount();
}

QString ReaderViewModel::pageCounter() const
{
    // The counter is one-based: page 0 of 12 reads "1 / 12".
    return u"%1 / %2"_s.arg(m_currentPage + 1).arg(pageCount());
}

QString ReaderViewModel::hint() const
{
    switch (m_state) {
    case Playing:
        return u"Tap any word for definition • Controls hide in 4s"_s;
    case Paused:
        return u"Paused — tap Play to continue"_s;
    case Idle:
        break;
    }
    // A tap on a word opens the word; only the room beside a sentence's last word reads from it.
    return u"Tap a word for its meaning • Tap beside a sentence to read from there"_s;
}

// --- Controls and progress -------------------------------------------------------------------

void ReaderViewModel::userInteraction()
{
    if (m_closed)
        return;
    setControlsVisible(true);
    resetHideTimer();
}

void ReaderViewModel::resetHideTimer()
{
    // The controls always become visible here, and the countdown restarts only while playing.
    m_hideTimer.stop();
    if (m_closed)
        return;
    setControlsVisible(true);
    if (m_state == Playing)
        m_hideTimer.start();
}

void ReaderViewModel::setControlsVisible(bool visible)
{
    if (m_controlsVisible == visible)
        return;
    m_controlsVisible = visible;
    Q_EMIT controlsVisibleChanged();
}

void ReaderViewModel::scheduleProgressSave()
{
    // Restarting the single-shot timer pushes the save back each time.
    if (!m_closed)
        m_saveTimer.start();
}

void ReaderViewModel::saveProgressNow()
{
    // Any pending debounced save is replaced by this one. An empty book or an empty id saves
    // nothing.
    m_saveTimer.stop();
    const int sentences = sentenceCount();
    if (sentences == 0 || m_bookId.isEmpty())
        return;
    // Not awaited: the service copies what it needs, so it may outlive this reader.
    [](ProgressService progress, QString id, int page, int index, int pages, double fraction) -> QCoro::Task<> {
        co_await progress.save(id, page, index, pages, fraction);
    }(m_progress, m_bookId, m_currentPage, m_currentIndex, pageCount(), double(m_currentIndex) / sentences);
}

// --- Words -----------------------------------------------------------------------------------

bool ReaderViewModel::looksLikeHeading(const QString &sentence, bool paragraphOfItsOwn)
{
    // A sentence whose last character is in this set is closed by punctuation and is never a
    // heading. "Kapitel 1", alone in its paragraph, has two words and qualifies; "Er schlief."
    // does not.
    static const QString closing = u".,;:!?\u00BB\u00AB\"\u201C\u201D\u2019)]\u2026-"_s;
    const QString text = sentence.trimmed();
    if (!paragraphOfItsOwn || text.isEmpty() || closing.contains(text.back()))
        return false;
    return splitWords(text).words.size() <= maxHeadingWords;
}

double ReaderViewModel::columnWidth(double room, double averageCharacterWidth)
{
    // An unmeasured font, with width 0 or less, gives all the room.
    if (averageCharacterWidth <= 0)
        return room;
    // Room 900 with characters 8 wide gives min(900, 75 × 8) = 600.
    return std::min(room, maxColumnCharacters * averageCharacterWidth);
}

QString ReaderViewModel::cleanWord(const QString &word)
{
    // Only the edges are stripped: "«Haus!»" becomes "Haus", and the apostrophe inside "don't"
    // stays.
    static const QRegularExpression edges(u"^[^\\p{L}\\p{N}]+|[^\\p{L}\\p{N}]+$"_s,
                                          QRegularExpression::UseUnicodePropertiesOption);
    return QString(word).remove(edges);
}

QString ReaderViewModel::speedLabel(double speed)
{
    // Two decimals, then trailing zeros and a bare point are removed: 1.25 gives "1.25x", 1.50
    // gives "1.5x" and 1.00 gives "1x".
    static const QRegularExpression trailingZeros(u"\\.?0+$"_s);
    return QString::number(speed, 'f', 2).remove(trailingZeros) + u'x';
}

void ReaderViewModel::openDefinition(const QString &word, const QString &context)
{
    const QString cleaned = cleanWord(word);
    // Pure punctuation cleans to nothing, and nothing is requested.
    if (cleaned.isEmpty() || m_closed)
        return;
    Q_EMIT definitionRequested(cleaned, context);
}

void ReaderViewModel::copyText(const QString &text)
{
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void ReaderViewModel::translateClipboardSoon()
{
    // Starts the coroutine without awaiting it, so the invokable returns at once.
    translateClipboard();
}

QCoro::Task<> ReaderViewModel::translateClipboard()
{
    QPointer guard(this);
    // The menu's copy reaches the clipboard a moment after it was chosen.
    co_await QCoro::sleepFor(80ms);
    if (!guard || m_closed)
        co_return;
    // The trimmed text is passed as both word and context; openDefinition cleans only the word.
    const QString text = QGuiApplication::clipboard()->text().trimmed();
    if (!text.isEmpty())
        openDefinition(text, text);
}

// --- Language and voice ----------------------------------------------------------------------

QString ReaderViewModel::languageButtonText() const
{
    // A locale without a known language name shows "?".
    return m_nativeLanguage + u" / "_s + languageNameForLocale(m_bookLocale).value_or(u"?"_s);
}

QString ReaderViewModel::noVoiceMessage(const QString &locale)
{
    // The message names the language when the locale has a known name; otherwise it reads "this
    // language".
    const QString language = languageNameForLocale(locale).value_or(u"this language"_s);
#ifdef Q_OS_WIN
    return u"No %1 voice is installed on Windows, so playback will sound wrong. Add it in Settings → "
           u"Time & language → Language & region, then restart the app."_s.arg(language);
#else
    return u"No %1 voice is installed, so playback will sound wrong. Install a speech-dispatcher voice for "
           u"it (for example espeak-ng's), then restart Tavro."_s.arg(language);
#endif
}

QCoro::Task<> ReaderViewModel::loadVoices()
{
    QPointer guard(this);
    // The short delay comes first, then the wait for the engine; the guard is re-checked after
    // each.
    co_await QCoro::sleepFor(std::chrono::milliseconds(voiceLoadDelayMs));
    if (!guard || m_closed)
        co_return;
    co_await SpeechStartup::instance().whenReady();
    if (!guard || m_closed)
        co_return;
    // The voices are listed for the locale as it was at this point of the load.
    const QString locale = m_bookLocale;
    const QStringList voices = co_await ReadingService::voicesForLang(locale);
    if (!guard || m_closed)
        co_return;
    m_voices = voices;
    Q_EMIT voicesChanged();
    // The stored voice is applied whether or not the engine still lists it.
    if (m_settings) {
        if (const auto stored = m_settings->voiceFor(m_bookLocale))
            applyVoice(*stored);
    }
    // An empty list raises the notice; a stored voice has already been applied above.
    if (voices.isEmpty())
        Q_EMIT noVoiceNotice(noVoiceMessage(m_bookLocale));
}

void ReaderViewModel::applyVoice(const QString &voice)
{
    // Before the engine exists, the voice waits in m_pendingVoice, and createSpeech applies it.
    if (m_speech)
        m_speech->setVoice(voice);
    else
        m_pendingVoice = voice;
}

QString ReaderViewModel::storedVoice(const QString &locale) const
{
    // Without settings there is no stored voice.
    return m_settings ? m_settings->voiceNameFor(locale) : QString();
}

void ReaderViewModel::saveLanguageChoice(const QString &nativeLanguage, const QString &locale,
                                         const QString &voice, const QStringList &voices)
{
    if (m_closed)
        return;
    m_nativeLanguage = nativeLanguage;
    m_bookLocale = locale;
    // The dialog's voice list shows at once, and the loadVoices at the end replaces it after its
    // delay.
    m_voices = voices;
    Q_EMIT languagesChanged();
    Q_EMIT voicesChanged();
    // The learner's own language is one for every book; the book language belongs to this book.
    if (m_settings)
        m_settings->setNativeLanguage(nativeLanguage);
    if (AppContext *context = AppContext::instance()) {
        // Not awaited: the service copies what it needs, so it may outlive this reader.
        [](LibraryService library, QString id, QString bookLocale) -> QCoro::Task<> {
            const auto saved = co_await library.setLanguage(id, bookLocale);
            if (!saved)
                qWarning("The language of a book could not be saved: %s", qPrintable(saved.error().message));
        }(context->library(), m_bookId, locale);
    }
    // An empty voice leaves the stored and current voice as they are.
    if (!voice.isEmpty()) {
        if (m_settings)
            m_settings->setVoice(locale, voice);
        applyVoice(voice);
    }
    loadVoices();
}

void ReaderViewModel::pauseIfPlaying()
{
    // Asks the service itself, not m_state, whether it plays; the pause task is not awaited.
    if (!m_closed && m_speech && m_speech->state() == ReadingState::Playing)
        m_speech->pause();
}

} // namespace tavro

#pragma once

#include "services/backend/progress_service.h"
#include "services/reading/pagination.h"
#include "services/reading/reading_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <memory>

namespace tavro {

class DisplaySettingsService;
struct LibraryEntry;

/// One open book in the reader: its pages and sentences, the current sentence and page, the
/// reading service that speaks it, the hiding of the controls and the saving of the position.
/// The screen binds to its properties and calls its invokables; views and animations stay in QML,
/// which learns what to show through the view signals below.
///
/// Lifetime: open() once, then close() (or destruction) once. After close() every event of the
/// reading service is ignored and nothing more is saved. Everything runs on the interface thread.
class ReaderViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString bookId READ bookId NOTIFY bookChanged)
    Q_PROPERTY(QString title READ title NOTIFY bookChanged)
    Q_PROPERTY(bool bookFound READ bookFound NOTIFY bookChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY bookChanged)
    Q_PROPERTY(int sentenceCount READ sentenceCount NOTIFY bookChanged)
    /// The window's width decides one page or two side by side; the screen keeps it current.
    Q_PROPERTY(double windowWidth READ windowWidth WRITE setWindowWidth NOTIFY layoutChanged)
    Q_PROPERTY(int pagesPerView READ pagesPerView NOTIFY layoutChanged)
    Q_PROPERTY(int viewCount READ viewCount NOTIFY layoutChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY positionChanged)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY positionChanged)
    Q_PROPERTY(double readFraction READ readFraction NOTIFY positionChanged)
    Q_PROPERTY(bool canGoPrevious READ canGoPrevious NOTIFY positionChanged)
    Q_PROPERTY(bool canGoNext READ canGoNext NOTIFY positionChanged)
    Q_PROPERTY(QString pageCounter READ pageCounter NOTIFY positionChanged)
    Q_PROPERTY(State readingState READ readingState NOTIFY readingStateChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY readingStateChanged)
    Q_PROPERTY(double speed READ speed WRITE setSpeed NOTIFY speedChanged)
    Q_PROPERTY(QString speedText READ speedText NOTIFY speedChanged)
    /// The listening drills' toggles; the last two are kept in the settings.
    Q_PROPERTY(bool looping READ looping NOTIFY drillsChanged)
    Q_PROPERTY(bool pauseAfterSentence READ pauseAfterSentence NOTIFY drillsChanged)
    Q_PROPERTY(bool shadowingGap READ shadowingGap NOTIFY drillsChanged)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY controlsVisibleChanged)
    Q_PROPERTY(QString nativeLanguage READ nativeLanguage NOTIFY languagesChanged)
    Q_PROPERTY(QString bookLocale READ bookLocale NOTIFY languagesChanged)
    Q_PROPERTY(QString languageButtonText READ languageButtonText NOTIFY languagesChanged)
    Q_PROPERTY(QStringList voices READ voices NOTIFY voicesChanged)
    /// The keyboard's word cursor: a sentence of the book and a word in it; -1 while unused.
    Q_PROPERTY(int cursorSentence READ cursorSentence NOTIFY cursorChanged)
    Q_PROPERTY(int cursorWord READ cursorWord NOTIFY cursorChanged)

public:
    enum State { Idle, Playing, Paused };
    Q_ENUM(State)

    static constexpr int hideControlsMs = 4000;
    static constexpr int saveDelayMs = 2000;
    static constexpr int voiceLoadDelayMs = 300;
    static constexpr int turnMs = 300;
    static constexpr int followMs = 350;

    explicit ReaderViewModel(QObject *parent = nullptr);
    ~ReaderViewModel() override;

    /// Opens the book of the library with this id at its saved position.
    Q_INVOKABLE void open(const QString &bookId);
    /// Opens an entry at a position (clamped into the book).
    void openEntry(const LibraryEntry &entry, int initialSentence, int initialPage);
    /// Leaving: speech stops, the timers end, and the position is saved at once.
    Q_INVOKABLE void close();

    // Reading.
    Q_INVOKABLE void playPause();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void tapSentence(int index);
    void setSpeed(double speed);

    // Listening drills, on the highlighted sentence (also while paused or stopped).
    Q_INVOKABLE void replaySentence();
    /// The highlighted sentence again at ReadingService::slowerPace of the speed.
    Q_INVOKABLE void replaySlower();
    Q_INVOKABLE void toggleLooping();
    Q_INVOKABLE void togglePauseAfterSentence();
    Q_INVOKABLE void toggleShadowingGap();
    bool looping() const { return m_looping; }
    bool pauseAfterSentence() const { return m_pauseAfterSentence; }
    bool shadowingGap() const { return m_shadowingGap; }

    // Turning pages; viewShown reports the view that the page view shows now.
    Q_INVOKABLE void nextPage();
    Q_INVOKABLE void previousPage();
    Q_INVOKABLE void viewShown(int view);

    /// Any tap that no word, sentence or control took: shows the controls for a while.
    Q_INVOKABLE void userInteraction();

    /// The sentences of one page for its list: text, index (in the whole book), words, whether
    /// a space follows each word (none between Chinese or Japanese words), whether the sentence
    /// runs right to left, whether a paragraph gap comes before it, and whether it is drawn as a
    /// heading.
    Q_INVOKABLE QVariantList pageRows(int page) const;

    // The word cursor, the keyboard's way to a word (reader_view_model_cursor.cpp). It starts at
    // the current sentence's first word, moves word by word across sentence ends and sentence by
    // sentence, stays inside the book, and brings its sentence into sight as it moves.
    Q_INVOKABLE void moveWordCursor(int step);
    Q_INVOKABLE void moveSentenceCursor(int step);
    /// Opens the word under the cursor as a tap on it would.
    Q_INVOKABLE void openWordAtCursor();
    Q_INVOKABLE void clearWordCursor();
    int cursorSentence() const { return m_cursorSentence; }
    int cursorWord() const { return m_cursorWord; }

    /// A tapped word or a translated selection: cleaned of leading and trailing characters that
    /// are neither letters nor digits; nothing happens when nothing remains.
    Q_INVOKABLE void openDefinition(const QString &word, const QString &context);
    /// The copy action of the selection menu.
    Q_INVOKABLE void copyText(const QString &text);
    /// "Translate" on a selection: the menu's copy has put the selection on the clipboard; a
    /// moment later it is read back and its trimmed text opens as word and context.
    Q_INVOKABLE void translateClipboardSoon();

    // Language and voice.
    /// Saving the language dialog: takes its languages and voices, stores the own language for
    /// every book and the book language for this book alone, applies the voice and loads the
    /// voices of the (new) book language.
    Q_INVOKABLE void saveLanguageChoice(const QString &nativeLanguage, const QString &locale,
                                        const QString &voice, const QStringList &voices);
    /// The voice stored for a locale; empty when none.
    Q_INVOKABLE QString storedVoice(const QString &locale) const;
    /// Before a voice sample: a running reading pauses.
    Q_INVOKABLE void pauseIfPlaying();

    /// The width of a page's text column in the room a page leaves it: at most
    /// `maxColumnCharacters` average characters of the reading font (all the room while the font
    /// is not measured yet).
    Q_INVOKABLE static double columnWidth(double room, double averageCharacterWidth);
    static constexpr int maxColumnCharacters = 75;

    /// A chapter heading as imported text carries it: a paragraph of its own, of a few words, that
    /// no punctuation closes ("Die Verwandlung", "Kapitel 1", "II").
    static bool looksLikeHeading(const QString &sentence, bool paragraphOfItsOwn);
    static constexpr int maxHeadingWords = 10;

    static QString cleanWord(const QString &word);
    static QString speedLabel(double speed);
    static QString noVoiceMessage(const QString &locale);

    QString bookId() const { return m_bookId; }
    QString title() const { return m_title; }
    bool bookFound() const { return m_found; }
    int pageCount() const { return m_pages.pageCount(); }
    int sentenceCount() const { return int(m_pages.sentences.size()); }
    double windowWidth() const { return m_windowWidth; }
    void setWindowWidth(double width);
    int pagesPerView() const { return views::pagesPerView(m_windowWidth); }
    int viewCount() const { return views::viewCount(pageCount(), pagesPerView()); }
    int currentIndex() const { return m_currentIndex; }
    int currentPage() const { return m_currentPage; }
    double readFraction() const;
    bool canGoPrevious() const { return m_currentPage > 0; }
    bool canGoNext() const { return m_currentPage < pageCount() - 1; }
    QString pageCounter() const;
    State readingState() const { return m_state; }
    QString hint() const;
    double speed() const { return m_speed; }
    QString speedText() const { return speedLabel(m_speed); }
    bool controlsVisible() const { return m_controlsVisible; }
    QString nativeLanguage() const { return m_nativeLanguage; }
    QString bookLocale() const { return m_bookLocale; }
    QString languageButtonText() const;
    QStringList voices() const { return m_voices; }
    const Pagination &pagination() const { return m_pages; }
    /// The speech of this reader; null until this run's engine has been chosen.
    ReadingService *readingService() const { return m_speech.get(); }

Q_SIGNALS:
    void bookChanged();
    void layoutChanged();
    void positionChanged();
    void readingStateChanged();
    void speedChanged();
    void drillsChanged();
    void controlsVisibleChanged();
    void languagesChanged();
    void voicesChanged();
    void cursorChanged();

    // View requests.
    /// Show this view at once (restoring the position, re-grouping pages).
    void jumpToView(int view);
    /// Animate to this view (turning pages: easing in and out; Stop: easing out).
    void animateToView(int view, int durationMs, bool easeInOut);
    /// Bring a sentence into sight: its view first (animated when it is not shown), then scroll
    /// its page's list so that it stands a quarter down.
    void followSentence(int view, int page, int inPage);
    void definitionRequested(const QString &word, const QString &context);
    /// A transient notice (eight seconds): the book language has no voice.
    void noVoiceNotice(const QString &message);
    /// A transient notice: reading stopped because speech failed (no audio output, say).
    void speechNotice(const QString &message);

private:
    void createSpeech();
    QCoro::Task<> runPlayPause();
    QCoro::Task<> runTapSentence(int index);
    QCoro::Task<> runStop();
    QCoro::Task<> runReplay(double pace);
    void applyDrills();
    QCoro::Task<> loadVoices();
    QCoro::Task<> translateClipboard();
    void onIndex(int index);
    void onState(ReadingState state);
    int wordCount(int sentence) const;
    void setCursor(int sentence, int word);
    void applyVoice(const QString &voice);
    void turnTo(int page);
    void setPosition(int index, int page);
    void setControlsVisible(bool visible);
    void resetHideTimer();
    void scheduleProgressSave();
    void saveProgressNow();

    DisplaySettingsService *m_settings = nullptr;
    ProgressService m_progress;
    std::unique_ptr<ReadingService> m_speech;
    QString m_pendingVoice; ///< a voice to apply once the reading service exists

    QString m_bookId;
    QString m_title;
    bool m_found = false;
    bool m_opened = false;
    bool m_closed = false;
    Pagination m_pages;
    double m_windowWidth = 0;
    bool m_regrouping = false;

    int m_currentIndex = 0;
    int m_cursorSentence = -1;
    int m_cursorWord = -1;
    int m_currentPage = 0;
    State m_state = Idle;
    double m_speed = ReadingService::defaultSpeed;
    bool m_looping = false;
    bool m_pauseAfterSentence = false;
    bool m_shadowingGap = false;
    bool m_controlsVisible = true;
    QString m_nativeLanguage;
    QString m_bookLocale;
    QStringList m_voices;

    QTimer m_hideTimer;
    QTimer m_saveTimer;
};

} // namespace tavro

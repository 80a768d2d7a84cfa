#pragma once

#include "speech/speech_engine.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

/// Where a scripted operation waits. Opens once: QCoro's signal awaiter must not see a second
/// emission queued behind the first, and destroying the gate drops what is still queued for it.
class ScriptGate : public QObject {
    Q_OBJECT
public:
    void open()
    {
        if (m_open)
            return;
        m_open = true;
        Q_EMIT opened();
    }

    /// Suspends until one of gates is opened by openAll.
    static QCoro::Task<> waitAt(QList<QPointer<ScriptGate>> &gates)
    {
        const auto gate = std::make_unique<ScriptGate>();
        gates.append(gate.get());
        co_await qCoro(gate.get(), &ScriptGate::opened);
    }

    static void openAll(QList<QPointer<ScriptGate>> &gates)
    {
        const auto waiting = std::exchange(gates, {});
        for (const auto &gate : waiting) {
            if (gate)
                gate->open();
        }
    }

Q_SIGNALS:
    void opened();

private:
    bool m_open = false;
};

/// A speech engine driven by the test: it records every call as a line of text ("stop",
/// "language de-DE", "rate 0.3825", "speak Some text."), completes, errs or reports progress
/// when told, and can stay silent.
class ScriptedSpeechEngine : public tavro::SpeechEngine {
    Q_OBJECT
public:
    QStringList calls;
    QList<tavro::VoiceInfo> voiceList;
    /// Operation that fails outright ("speak", "language", "voice", "stop", ...).
    QString failing;
    /// Complete every utterance at once with a completion event.
    bool autoFinish = false;
    /// With completion awaiting on, speak waits until finish(), fail(), releaseSpeak() or stop().
    bool holdSpeak = true;
    /// stop waits until releaseStop().
    bool holdStop = false;
    /// A setting operation ("language", "volume", "pitch", "rate", "voice") that waits until
    /// releaseHeld().
    QString holding;

    bool awaitingCompletion = false;
    bool speaking = false;
    int pendingStops = 0;
    QString utterance; ///< the text of the last speak

    QStringList spoken() const
    {
        QStringList texts;
        for (const QString &call : calls) {
            if (call.startsWith(u"speak "))
                texts.append(call.mid(6));
        }
        return texts;
    }

    QCoro::Task<tavro::Result<void>> setAwaitCompletion(bool on) override
    {
        awaitingCompletion = on;
        co_return record(u"awaitCompletion", on ? QStringLiteral("on") : QStringLiteral("off"));
    }
    QCoro::Task<tavro::Result<void>> setLanguage(const QString &locale) override
    {
        co_return co_await configure(u"language", locale);
    }
    QCoro::Task<tavro::Result<void>> setVolume(double volume) override
    {
        co_return co_await configure(u"volume", QString::number(volume));
    }
    QCoro::Task<tavro::Result<void>> setPitch(double pitch) override
    {
        co_return co_await configure(u"pitch", QString::number(pitch));
    }
    QCoro::Task<tavro::Result<void>> setSpeechRate(double rate) override
    {
        co_return co_await configure(u"rate", QString::number(rate));
    }
    QCoro::Task<tavro::Result<void>> setVoice(const QString &name, const QString &locale) override
    {
        co_return co_await configure(u"voice", name + u' ' + locale);
    }
    QCoro::Task<tavro::Result<void>> speak(const QString &text) override
    {
        const tavro::Result<void> result = record(u"speak", text);
        if (!result.ok())
            co_return result;
        utterance = text;
        speaking = true;
        if (autoFinish) {
            finish();
            co_return result;
        }
        if (awaitingCompletion && holdSpeak)
            co_await ScriptGate::waitAt(m_heldSpeaks);
        co_return result;
    }
    QCoro::Task<tavro::Result<void>> stop() override
    {
        const tavro::Result<void> result = record(u"stop");
        releaseSpeak();
        if (holdStop) {
            ++pendingStops;
            co_await ScriptGate::waitAt(m_heldStops);
            --pendingStops;
        }
        co_return result;
    }
    QCoro::Task<QList<tavro::VoiceInfo>> voices() override { co_return voiceList; }

    /// The utterance has been spoken to its end.
    void finish()
    {
        speaking = false;
        Q_EMIT completed();
        ScriptGate::openAll(m_heldSpeaks);
    }
    void fail(const QString &message)
    {
        speaking = false;
        Q_EMIT errorOccurred(message);
        ScriptGate::openAll(m_heldSpeaks);
    }
    /// speak() returns without any event, as a silent engine's does.
    void releaseSpeak()
    {
        speaking = false;
        ScriptGate::openAll(m_heldSpeaks);
    }
    void reachWord(int start, int end) { Q_EMIT progress(utterance, start, end, utterance.mid(start, end - start)); }
    void releaseStop()
    {
        holdStop = false;
        ScriptGate::openAll(m_heldStops);
    }

    void releaseHeld()
    {
        holding.clear();
        ScriptGate::openAll(m_heldSettings);
    }

private:
    QCoro::Task<tavro::Result<void>> configure(QStringView operation, QString argument)
    {
        const tavro::Result<void> result = record(operation, argument);
        if (operation == holding)
            co_await ScriptGate::waitAt(m_heldSettings);
        co_return result;
    }

    QList<QPointer<ScriptGate>> m_heldSettings;
    QList<QPointer<ScriptGate>> m_heldSpeaks;
    QList<QPointer<ScriptGate>> m_heldStops;

    tavro::Result<void> record(QStringView operation, std::optional<QString> argument = std::nullopt)
    {
        calls.append(argument ? operation.toString() + u' ' + *argument : operation.toString());
        if (operation == failing)
            return tavro::Error{QStringLiteral("scripted failure of ") + operation.toString()};
        return {};
    }
};

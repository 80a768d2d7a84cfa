#pragma once

// Real text in the scripts the reader handles beyond Latin, a few paragraphs each, all in the
// public domain: the opening of Tolstoy's "Anna Karenina", articles 1 to 4 of the Universal
// Declaration of Human Rights in Arabic, and the opening of Natsume Sōseki's "I Am a Cat". Each
// is kept as the sentences the reader is to find, paragraph by paragraph, so a test can build the
// page from them and compare what comes back.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace tavro::test {

struct ScriptSample {
    QList<QStringList> paragraphs;
    /// What stands between two sentences of a paragraph: a space, or nothing in Japanese.
    QString sentenceGap;

    QString pageText() const
    {
        QStringList joined;
        for (const QStringList &sentences : paragraphs)
            joined.append(sentences.join(sentenceGap));
        return joined.join(QStringLiteral("\n\n"));
    }
    QStringList sentences() const
    {
        QStringList all;
        for (const QStringList &sentences : paragraphs)
            all += sentences;
        return all;
    }
    QList<int> paragraphStarts() const
    {
        QList<int> starts;
        int count = 0;
        for (const QStringList &sentences : paragraphs) {
            starts.append(count);
            count += int(sentences.size());
        }
        return starts;
    }
};

inline ScriptSample russianSample()
{
    using namespace Qt::StringLiterals;
    return {{
                {u"Все счастливые семьи похожи друг на друга, каждая несчастливая семья несчастлива по-своему."_s},
                {u"Все смешалось в доме Облонских."_s,
                 u"Жена узнала, что муж был в связи с бывшею в их доме француженкою-гувернанткой, и объявила "
                 u"мужу, что не может жить с ним в одном доме."_s,
                 u"Положение это продолжалось уже третий день и мучительно чувствовалось и самими супругами, и "
                 u"всеми членами семьи, и домочадцами."_s},
                {u"Степан Аркадьич был человек правдивый в отношении к себе самому."_s,
                 u"Он не мог обманывать себя и уверять себя, что он раскаивается в своем поступке."_s},
            },
            QStringLiteral(" ")};
}

inline ScriptSample arabicSample()
{
    using namespace Qt::StringLiterals;
    return {{
                {u"يولد جميع الناس أحرارًا متساوين في الكرامة والحقوق."_s,
                 u"وقد وهبوا عقلاً وضميرًا وعليهم أن يعامل بعضهم بعضًا بروح الإخاء."_s},
                {u"لكل إنسان حق التمتع بكافة الحقوق والحريات الواردة في هذا الإعلان، دون أي تمييز، كالتمييز "
                 u"بسبب العنصر أو اللون أو الجنس أو اللغة أو الدين أو الرأي السياسي أو أي رأي آخر، أو الأصل "
                 u"الوطني أو الاجتماعي أو الثروة أو الميلاد أو أي وضع آخر، دون أية تفرقة بين الرجال والنساء."_s},
                {u"لكل فرد الحق في الحياة والحرية وسلامة شخصه."_s,
                 u"لا يجوز استرقاق أو استعباد أي شخص، ويحظر الاسترقاق وتجارة الرقيق بكافة أوضاعهما."_s},
            },
            QStringLiteral(" ")};
}

inline ScriptSample japaneseSample()
{
    using namespace Qt::StringLiterals;
    return {{
                {u"吾輩は猫である。"_s, u"名前はまだ無い。"_s},
                {u"どこで生れたかとんと見当がつかぬ。"_s,
                 u"何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。"_s,
                 u"吾輩はここで始めて人間というものを見た。"_s,
                 u"しかもあとで聞くとそれは書生という人間中で一番獰悪な種族であったそうだ。"_s},
            },
            QString()};
}

} // namespace tavro::test

Q_DECLARE_METATYPE(tavro::test::ScriptSample)

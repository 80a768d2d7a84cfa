/*
 * Guesses a voice's gender by looking for fixed name fragments in the lower-cased voice name. The
 * two fragment lists are built once on first use and are also handed out for callers to read.
 * classifyVoiceGender tries the literal words before either list, so a name such as "Zira Desktop"
 * ends as Female through the fragment "zira". A name that holds none of them is Unknown.
 */
#include "services/reading/voice_gender.h"

#include <algorithm>

namespace tavro {

using namespace Qt::StringLiterals;

const QStringList &femaleVoiceNames()
{
    // A function-local static: it is built once, on the first call, and kept until the program
    // ends, so the returned reference stays valid.
    static const QStringList names{
        u"zira"_s, u"linda"_s, u"hazel"_s, u"susan"_s, u"catherine"_s, u"heera"_s, u"salli"_s,
        u"joanna"_s, u"kimberly"_s, u"ivy"_s, u"hedda"_s, u"katja"_s, u"stefanie"_s, u"marie"_s,
        u"julie"_s, u"celine"_s, u"elsa"_s, u"sabina"_s, u"paulina"_s, u"helena"_s, u"laura"_s,
        u"conchita"_s, u"lucia"_s, u"ines"_s, u"amelie"_s, u"audrey"_s, u"ayumi"_s, u"haruka"_s,
        u"kyoko"_s, u"sayaka"_s, u"ting-ting"_s, u"tingting"_s, u"sinji"_s, u"huihui"_s, u"xiaoxiao"_s,
        u"milena"_s, u"irina"_s, u"elena"_s, u"anna"_s, u"luciana"_s, u"raquel"_s, u"francisca"_s,
        u"maria"_s, u"karen"_s, u"nora"_s, u"zosia"_s, u"yelda"_s, u"filiz"_s, u"geraldine"_s,
    };
    return names;
}

const QStringList &maleVoiceNames()
{
    static const QStringList names{
        u"david"_s, u"mark"_s, u"richard"_s, u"george"_s, u"james"_s, u"ravi"_s, u"stefan"_s,
        u"yannick"_s, u"markus"_s, u"daniel"_s, u"diego"_s, u"jorge"_s, u"pablo"_s, u"enrique"_s,
        u"kangkang"_s, u"ichiro"_s, u"takumi"_s, u"liang"_s, u"boris"_s, u"pavel"_s, u"maged"_s,
        u"tarik"_s, u"rishi"_s, u"henri"_s, u"thomas"_s, u"felix"_s, u"reed"_s, u"yuri"_s, u"alex"_s,
        u"fred"_s,
    };
    return names;
}

namespace {

bool containsAny(const QString &name, const QStringList &fragments)
{
    return std::any_of(fragments.begin(), fragments.end(),
                       [&](const QString &fragment) { return name.contains(fragment); });
}

} // namespace

VoiceGender classifyVoiceGender(const QString &voiceName)
{
    // Lower-casing the name is what makes the match ignore case, since every fragment is already
    // lower case.
    const QString name = voiceName.toLower();
    if (name.contains(u"female"_s))
        return VoiceGender::Female;
    if (name.contains(u"male"_s))
        return VoiceGender::Male;
    if (containsAny(name, femaleVoiceNames()))
        return VoiceGender::Female;
    if (containsAny(name, maleVoiceNames()))
        return VoiceGender::Male;
    return VoiceGender::Unknown;
}

} // namespace tavro

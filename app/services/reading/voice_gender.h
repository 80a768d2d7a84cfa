#pragma once

#include <QString>
#include <QStringList>

namespace tavro {

enum class VoiceGender { Female, Male, Unknown };

/// Lower-case fragments of voice names that mark a female voice, in the order they are tried.
const QStringList &femaleVoiceNames();
/// Lower-case fragments of voice names that mark a male voice, in the order they are tried.
const QStringList &maleVoiceNames();

/// Guesses a voice's gender from its name alone: "female", then "male", then the female
/// fragments, then the male ones, as plain substrings of the lower-cased name. The female tests
/// come first because "female" contains "male" and "stefanie" contains "stefan".
VoiceGender classifyVoiceGender(const QString &voiceName);

} // namespace tavro

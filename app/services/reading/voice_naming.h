#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace tavro {

/// Readable labels for voice names that are codes. Names like "de-de-x-deb-network" become
/// "Voice 1 · Enhanced" (the "-local" form of the same code "Voice 1 · Standard": one number per
/// code, in order of first appearance); "de-DE-language" becomes "Default voice"; any other name
/// is its own label.
QHash<QString, QString> friendlyVoiceLabels(const QStringList &voiceNames);

/// The sentence a voice sample speaks, by language code ("de", "en", ...).
const QHash<QString, QString> &voiceSampleTexts();
/// The sample sentence for a language code, the English one when the code has none.
QString voiceSampleText(const QString &languageCode);

} // namespace tavro

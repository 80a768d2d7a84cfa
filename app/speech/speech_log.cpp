/*
 * Defines the speech logging category lcSpeech, named tavro.speech.
 */
#include "speech/speech_log.h"

namespace tavro {
Q_LOGGING_CATEGORY(lcSpeech, "tavro.speech")
}

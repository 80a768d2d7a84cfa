// Linked into the tests that talk to speech-dispatcher through QTextToSpeech.
#if defined(__SANITIZE_ADDRESS__)
// libspeechd parses speech-dispatcher's voice list (about 13,000 lines) with repeated strstr calls,
// and AddressSanitizer's strstr check measures the whole remaining text on each: minutes instead of
// a second. The check is for our code's strings; libspeechd is not instrumented anyway.
extern "C" const char *__asan_default_options()
{
    return "intercept_strstr=0";
}

// libspeechd loses a voice-list reply while QTextToSpeech starts up; not ours to mend.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libspeechd.so\n";
}
#endif

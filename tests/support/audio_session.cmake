# The private audio session (PulseAudio null sink + speech-dispatcher) as a CTest fixture.
# tavro_use_audio_session(test...) makes tests require it and points their clients at it.
# The directory lives under /tmp, named after the build tree, because socket paths are limited to
# 108 bytes and a build tree may sit deep in the file system.
string(MD5 tavro_build_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${tavro_build_hash}" 0 10 tavro_build_hash)
set(TAVRO_AUDIO_SESSION_DIR "/tmp/tavro-audio-${tavro_build_hash}")
set(tavro_audio_script "${CMAKE_CURRENT_LIST_DIR}/audio-session.sh")

add_test(NAME audio_session_start COMMAND ${tavro_audio_script} start ${TAVRO_AUDIO_SESSION_DIR})
add_test(NAME audio_session_stop COMMAND ${tavro_audio_script} stop ${TAVRO_AUDIO_SESSION_DIR})
set_tests_properties(audio_session_start PROPERTIES FIXTURES_SETUP audio_session LABELS speech)
set_tests_properties(audio_session_stop PROPERTIES FIXTURES_CLEANUP audio_session LABELS speech)

function(tavro_use_audio_session)
  foreach(test IN LISTS ARGN)
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED audio_session)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
      "PULSE_SERVER=unix:${TAVRO_AUDIO_SESSION_DIR}/pulse.sock"
      "SPEECHD_ADDRESS=unix_socket:${TAVRO_AUDIO_SESSION_DIR}/speechd.sock")
  endforeach()
endfunction()

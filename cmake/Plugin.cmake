find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)

set(KESTRUNE_FORMATS VST3 LV2 Standalone)
if(APPLE)
  list(APPEND KESTRUNE_FORMATS AU)
endif()

set(KESTRUNE_LV2_URI "https://vantle.music/plugins/kestrune")

juce_add_plugin(Kestrune
  COMPANY_NAME "vantle"
  COMPANY_WEBSITE "https://vantle.music"
  PRODUCT_NAME "Kestrune"
  BUNDLE_ID "music.vantle.kestrune"
  PLUGIN_MANUFACTURER_CODE Vntl
  PLUGIN_CODE Kstr
  FORMATS ${KESTRUNE_FORMATS}
  IS_SYNTH FALSE
  NEEDS_MIDI_INPUT FALSE
  NEEDS_MIDI_OUTPUT FALSE
  IS_MIDI_EFFECT FALSE
  EDITOR_WANTS_KEYBOARD_FOCUS TRUE
  NEEDS_CURL TRUE
  NEEDS_WEB_BROWSER FALSE
  VST3_CATEGORIES Fx
  AU_MAIN_TYPE kAudioUnitType_Effect
  AU_EXPORT_PREFIX KestruneAU
  LV2URI ${KESTRUNE_LV2_URI}
  COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB KESTRUNE_PLUGIN_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/source/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/source/dsp/FxSlotDSP.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/source/dsp/ConvolutionEngine.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/source/dsp/ResponseRate.cpp)
# The platform helpers that the signal code and the kit share; the kit and the editor keep one
# component per file in folders by feature.
file(GLOB_RECURSE KESTRUNE_EDITOR_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/source/platform/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/source/ui_kit/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/source/editor/*.cpp)
list(APPEND KESTRUNE_PLUGIN_SOURCES ${KESTRUNE_EDITOR_SOURCES})
target_sources(Kestrune PRIVATE ${KESTRUNE_PLUGIN_SOURCES})
target_include_directories(Kestrune PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/source)

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/source/resources/Resources.cmake)
  include(${CMAKE_CURRENT_SOURCE_DIR}/source/resources/Resources.cmake)
endif()

target_compile_definitions(Kestrune
  PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_FLAC=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    # The GUI tests pump the message loop of the shared code they link.
    JUCE_MODAL_LOOPS_PERMITTED=1
    # The build's own version, compared with the maker's version feed.
    KESTRUNE_VERSION="${PROJECT_VERSION}"
    JucePlugin_LV2URI="${KESTRUNE_LV2_URI}")

target_link_libraries(Kestrune
  PRIVATE
    juce::juce_audio_utils
    juce::juce_audio_formats
    juce::juce_dsp
    juce::juce_gui_extra
  PUBLIC
    kestrune_dsp
    PkgConfig::FLAC
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)

# FFTW on Linux for the convolution and for JUCE's FFT (the spectrum's): JUCE's built-in
# fallback is several times slower. Apple builds keep JUCE's own path (vDSP).
option(KESTRUNE_FFTW "Run JUCE's FFT on FFTW (ignored on Apple)" ON)
if(KESTRUNE_FFTW AND NOT APPLE)
  pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
  # Only JUCE's DSP module reads the switch.
  set_source_files_properties(${JUCE_MODULES_DIR}/juce_dsp/juce_dsp.cpp TARGET_DIRECTORY Kestrune
    PROPERTIES COMPILE_DEFINITIONS JUCE_DSP_USE_STATIC_FFTW=1)
  # The convolution calls FFTW itself, on aligned buffers; the planner is made thread-safe.
  find_library(FFTW3F_THREADS_LIBRARY fftw3f_threads REQUIRED)
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/source/dsp/ConvolutionEngine.cpp TARGET_DIRECTORY Kestrune
    PROPERTIES COMPILE_DEFINITIONS KESTRUNE_FFTW=1)
  target_link_libraries(Kestrune PUBLIC PkgConfig::FFTW3F ${FFTW3F_THREADS_LIBRARY})
endif()

# soxr converts user responses recorded at other rates; where it is missing (Apple, unless
# installed), JUCE's windowed-sinc interpolation does.
option(KESTRUNE_SOXR "Convert user responses' rates with libsoxr when it is found" ON)
if(KESTRUNE_SOXR)
  pkg_check_modules(SOXR QUIET IMPORTED_TARGET soxr)
endif()
if(KESTRUNE_SOXR AND SOXR_FOUND)
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/source/dsp/ResponseRate.cpp TARGET_DIRECTORY Kestrune
    PROPERTIES COMPILE_DEFINITIONS KESTRUNE_SOXR=1)
  target_link_libraries(Kestrune PUBLIC PkgConfig::SOXR)
else()
  message(STATUS "Kestrune: no libsoxr, user responses convert their rate with JUCE's interpolator")
endif()

# Link-time optimisation only for release builds without instrumentation.
if(NOT KESTRUNE_SANITIZE AND NOT KESTRUNE_FUZZ AND NOT KESTRUNE_TSAN)
  target_link_libraries(Kestrune PUBLIC juce::juce_recommended_lto_flags)
endif()

# Lets test executables compile against and link the plug-in's shared code
# without compiling JUCE's modules a second time.
function(kestrune_use_shared_code target)
  target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Kestrune,INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Kestrune,COMPILE_DEFINITIONS>)
  target_link_libraries(${target} PRIVATE Kestrune)
endfunction()

# Embedded resources: the two fonts as BinaryData, the 67 built-in impulse responses as KestruneIRs.

# Impulse responses: synthesised at build time from their names by the generator.
find_package(Threads REQUIRED)
add_executable(kestrune_ir_generator ${PROJECT_SOURCE_DIR}/tools/ir_generator/IrGenerator.cpp)
target_include_directories(kestrune_ir_generator PRIVATE ${PROJECT_SOURCE_DIR}/source)
target_link_libraries(kestrune_ir_generator PRIVATE PkgConfig::FLAC Threads::Threads)

set(KESTRUNE_IR_DIR ${CMAKE_CURRENT_BINARY_DIR}/kestrune_irs)
set(KESTRUNE_IR_FILES)
foreach(i RANGE 0 66)
  if(i LESS 10)
    set(n "0${i}")
  else()
    set(n "${i}")
  endif()
  list(APPEND KESTRUNE_IR_FILES ${KESTRUNE_IR_DIR}/ir${n}.flac)
endforeach()

# juce_add_binary_data insists its inputs exist when configuring; these empty
# placeholders are outputs of the generator below, which replaces them before they are embedded.
file(MAKE_DIRECTORY ${KESTRUNE_IR_DIR})
foreach(f IN LISTS KESTRUNE_IR_FILES)
  if(NOT EXISTS ${f})
    file(TOUCH ${f})
  endif()
endforeach()

add_custom_command(OUTPUT ${KESTRUNE_IR_FILES}
  COMMAND kestrune_ir_generator ${KESTRUNE_IR_DIR}
  DEPENDS kestrune_ir_generator
  COMMENT "Synthesising the built-in impulse responses"
  VERBATIM)

juce_add_binary_data(KestruneIRs NAMESPACE KestruneIRs HEADER_NAME KestruneIRs.h SOURCES ${KESTRUNE_IR_FILES})

# JUCE's embedding step depends only on its list of inputs; make it follow the files themselves.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_KestruneIRs/JuceLibraryCode/BinaryData1.cpp
  APPEND DEPENDS ${KESTRUNE_IR_FILES})

# Fonts: open Inter Regular and Instrument Serif Italic from npm (package.json), embedded
# under the kit's names. Their licences are in source/resources/fonts.
set(KESTRUNE_FONT_PACKAGES ${PROJECT_SOURCE_DIR}/node_modules/@expo-google-fonts)
set(KESTRUNE_SANS_SOURCE ${KESTRUNE_FONT_PACKAGES}/inter/400Regular/Inter_400Regular.ttf)
set(KESTRUNE_SERIF_SOURCE ${KESTRUNE_FONT_PACKAGES}/instrument-serif/400Regular_Italic/InstrumentSerif_400Regular_Italic.ttf)

if(NOT EXISTS ${KESTRUNE_SANS_SOURCE} OR NOT EXISTS ${KESTRUNE_SERIF_SOURCE})
  message(FATAL_ERROR "The embedded fonts come from npm packages: run scripts/setup.sh (npm ci) in ${PROJECT_SOURCE_DIR} first.")
endif()

set(KESTRUNE_FONT_DIR ${CMAKE_CURRENT_BINARY_DIR}/kestrune_fonts)
configure_file(${KESTRUNE_SANS_SOURCE} ${KESTRUNE_FONT_DIR}/VantleSans.ttf COPYONLY)
configure_file(${KESTRUNE_SERIF_SOURCE} ${KESTRUNE_FONT_DIR}/VantleSerifItalic.ttf COPYONLY)

juce_add_binary_data(KestruneFonts NAMESPACE BinaryData HEADER_NAME BinaryData.h
  SOURCES ${KESTRUNE_FONT_DIR}/VantleSans.ttf ${KESTRUNE_FONT_DIR}/VantleSerifItalic.ttf)

# PUBLIC: the test binaries that link the shared code read the resources too.
target_link_libraries(Kestrune PUBLIC KestruneIRs KestruneFonts)

# Factory patches: state documents written by the plug-in itself (tools/patch_author).
juce_add_binary_data(KestrunePatches NAMESPACE KestrunePatches HEADER_NAME KestrunePatches.h
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/patches/kyoto.patch)
target_link_libraries(Kestrune PUBLIC KestrunePatches)

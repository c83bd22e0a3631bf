# libFuzzer targets. They are built in the clang configuration that
# `./dev fuzz` keeps in build-fuzz/ (HLY_FUZZ=ON), where every library is
# compiled with the fuzzer's coverage instrumentation, AddressSanitizer and
# UBSan; a target links libFuzzer, which brings the main.
include_guard(GLOBAL)

set(HLY_FUZZ_DIR ${CMAKE_BINARY_DIR}/fuzz)

# hly_fuzzer(<name> SOURCES ... [LIBS ...] [INCLUDES ...] [DEFINES ...]
#            SEEDS <file or folder>... [SEED_COMMAND <command>... SEED_DEPENDS <file>...]
#            [DICT <file>] [OPTIONS <libFuzzer flag>...])
# One fuzz target, kept in fuzz/<name>/ of the build: the executable <name>,
# the seed corpus seeds/ (the SEEDS files and the files of the SEEDS folders,
# copied at build time; a file may be the output of a custom command of the
# same folder; then the seeds that SEED_COMMAND, given the seed folder as its
# last argument, writes there from the SEED_DEPENDS files), and run.args, the
# target's own part of the command that runs it, one argument a line: the
# executable, its flags, the seed folder.
function(hly_fuzzer name)
  cmake_parse_arguments(F "" "DICT" "SOURCES;LIBS;INCLUDES;DEFINES;SEEDS;SEED_COMMAND;SEED_DEPENDS;OPTIONS" ${ARGN})
  set(dir ${HLY_FUZZ_DIR}/${name})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${F_INCLUDES})
  target_compile_definitions(${name} PRIVATE ${F_DEFINES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})

  set(seed_files)
  foreach(seed ${F_SEEDS})
    if(IS_DIRECTORY ${seed})
      file(GLOB found LIST_DIRECTORIES false CONFIGURE_DEPENDS ${seed}/*)
      list(APPEND seed_files ${found})
    else()
      list(APPEND seed_files ${seed})
    endif()
  endforeach()
  if(NOT seed_files)
    message(FATAL_ERROR "fuzz target ${name} has no seed")
  endif()
  set(seed_command)
  if(F_SEED_COMMAND)
    set(seed_command COMMAND ${F_SEED_COMMAND} ${dir}/seeds)
  endif()
  set(stamp ${dir}/seeds.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${dir}/seeds
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/seeds
    COMMAND ${CMAKE_COMMAND} -E copy ${seed_files} ${dir}/seeds
    ${seed_command}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${seed_files} ${F_SEED_DEPENDS}
    COMMENT "Seeds of the fuzz target ${name}"
    VERBATIM)
  add_custom_target(${name}_seeds DEPENDS ${stamp})
  add_dependencies(${name} ${name}_seeds)

  set(flags ${F_OPTIONS})
  if(F_DICT)
    list(APPEND flags -dict=${F_DICT})
  endif()
  list(JOIN flags "\n" flag_lines)
  if(flag_lines)
    set(flag_lines "${flag_lines}\n")
  endif()
  file(GENERATE OUTPUT ${dir}/run.args CONTENT "$<TARGET_FILE:${name}>\n${flag_lines}${dir}/seeds\n")
  set_property(GLOBAL APPEND PROPERTY HLY_FUZZERS ${name})
endfunction()

# The target `fuzzers`, which builds every fuzz target, and fuzzers.txt, the
# list of their names that the runner reads.
function(hly_write_fuzzer_list)
  get_property(fuzzers GLOBAL PROPERTY HLY_FUZZERS)
  add_custom_target(fuzzers)
  add_dependencies(fuzzers ${fuzzers})
  list(JOIN fuzzers "\n" text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.txt CONTENT "${text}\n")
endfunction()

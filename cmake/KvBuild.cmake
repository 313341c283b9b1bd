# Shared build settings and helpers.

find_program(KV_CCACHE ccache)
if(KV_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${KV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${KV_CCACHE})
endif()

if(NOT DEFINED CMAKE_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
endif()
# One unit a target: its shared headers parse and its shared templates compile once. A
# two-core machine still has units enough to keep both cores busy.
set(CMAKE_UNITY_BUILD_BATCH_SIZE 0)

# CMake's own unity files include each source by its absolute path, and the sanitizers
# keep that path in the object (no prefix map reaches it), so an object the shared
# compiler cache made for another clone would report that clone's files. Ours include
# "src/x/y.cpp" through -iquote <checkout>, which ccache turns into a path relative to
# the build folder; kv_relocatable_unity_builds runs once every target is defined.
function(kv_relocatable_unity target)
  get_target_property(type ${target} TYPE)
  get_target_property(unity ${target} UNITY_BUILD)
  get_target_property(imported ${target} IMPORTED)
  if(imported OR NOT unity OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(srcdir ${target} SOURCE_DIR)
  get_target_property(bindir ${target} BINARY_DIR)
  get_target_property(sources ${target} SOURCES)
  set(included)
  set(names)
  foreach(src IN LISTS sources)
    if(src MATCHES "\\$<" OR NOT src MATCHES "\\.(cpp|cxx|cc)$")
      continue()
    endif()
    if(IS_ABSOLUTE "${src}")
      set(path "${src}")
    else()
      set(path "${srcdir}/${src}")
    endif()
    get_source_file_property(skip "${path}" DIRECTORY "${srcdir}" SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(generated "${path}" DIRECTORY "${srcdir}" GENERATED)
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${path}")
    if(skip OR generated OR rel MATCHES "^\\.\\./")
      continue()
    endif()
    list(APPEND included "${path}")
    list(APPEND names "${rel}")
  endforeach()
  if(NOT included)
    return()
  endif()
  # The moc output compiles with the last unit instead of on its own: one parse of the Qt
  # headers less per target.
  set(mocs "")
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc)
    get_target_property(autogen_dir ${target} AUTOGEN_BUILD_DIR)
    if(NOT autogen_dir)
      set(autogen_dir "${bindir}/${target}_autogen")
    endif()
    set(mocs "${autogen_dir}/mocs_compilation.cpp")
  endif()
  set(units)
  set(text "")
  set(count 0)
  list(LENGTH names total)
  set(index 0)
  foreach(rel IN LISTS names)
    string(APPEND text "#include \"${rel}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR index "${index} + 1")
    if(count EQUAL CMAKE_UNITY_BUILD_BATCH_SIZE OR index EQUAL total)
      if(index EQUAL total AND mocs)
        file(RELATIVE_PATH mocs_rel "${CMAKE_SOURCE_DIR}" "${mocs}")
        if(mocs_rel MATCHES "^\\.\\./")
          set(mocs_rel "${mocs}")
        endif()
        string(APPEND text "#include \"${mocs_rel}\"\n")
      endif()
      list(LENGTH units n)
      set(unit "${bindir}/KvUnity/${target}_${n}.cxx")
      set(old "")
      if(EXISTS "${unit}")
        file(READ "${unit}" old)
      endif()
      if(NOT old STREQUAL text)
        file(WRITE "${unit}" "${text}")
      endif()
      list(APPEND units "${unit}")
      set(text "")
      set(count 0)
    endif()
  endforeach()
  if(mocs)
    set_source_files_properties("${mocs}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  endif()
  set_source_files_properties(${included} DIRECTORY "${srcdir}" PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${units})
  target_compile_options(${target} PRIVATE "SHELL:-iquote ${CMAKE_SOURCE_DIR}")
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
endfunction()

# Automatic moc costs a step, a scan and a compile per target: it stays on only where a
# source or a header beside one declares a meta-object.
function(kv_automoc_when_needed target)
  get_target_property(automoc ${target} AUTOMOC)
  get_target_property(imported ${target} IMPORTED)
  if(imported OR NOT automoc)
    return()
  endif()
  get_target_property(srcdir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(dirs)
  foreach(src IN LISTS sources)
    if(src MATCHES "\\$<" OR NOT src MATCHES "\\.(cpp|cxx|cc|h)$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${src}")
      set(src "${srcdir}/${src}")
    endif()
    get_filename_component(dir "${src}" DIRECTORY)
    list(APPEND dirs "${dir}")
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  foreach(dir IN LISTS dirs)
    file(GLOB files "${dir}/*.h" "${dir}/*.cpp")
    foreach(f IN LISTS files)
      file(STRINGS "${f}" hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
      if(hits)
        return()
      endif()
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# kv_pch_owner(<name> <header> <libraries>...): a library that only builds a precompiled
# header, which others reuse (target_precompile_headers REUSE_FROM) with the same flags. A
# user may add macros of its own (clang, and GCC where the header never reads them).
function(kv_pch_owner name header)
  add_library(${name} STATIC ${CMAKE_SOURCE_DIR}/cmake/pch/kv_pch.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_precompile_headers(${name} PRIVATE ${header})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # what ccache asks of a precompiled header: the build, not the header's time, says when
    target_compile_options(${name} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# Whether the target reaches Qt Widgets through what it links, however deep.
function(kv_reaches_widgets target out)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    if(t STREQUAL "Qt6::Widgets")
      set(${out} ON PARENT_SCOPE)
      return()
    endif()
    get_target_property(imported ${t} IMPORTED)
    get_target_property(libs ${t} INTERFACE_LINK_LIBRARIES)
    if(NOT imported)
      get_target_property(own ${t} LINK_LIBRARIES)
      list(APPEND libs ${own})
    endif()
    foreach(lib IN LISTS libs)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(lib AND NOT lib MATCHES "NOTFOUND$" AND NOT lib MATCHES "\\$<")
        list(APPEND todo ${lib})
      endif()
    endforeach()
  endwhile()
  set(${out} OFF PARENT_SCOPE)
endfunction()

# A library under src/ reuses kv_pch_gui when it reaches Qt Widgets, otherwise kv_pch_core
# (src/CMakeLists.txt): the standard library and Qt parse once, not in every library. Only
# its unity units: the sources built apart (another standard, their own optimisation) and
# the generated ones parse alone.
function(kv_library_pch target)
  get_target_property(type ${target} TYPE)
  get_target_property(srcdir ${target} SOURCE_DIR)
  string(FIND "${srcdir}/" "${CMAKE_SOURCE_DIR}/src/" at)
  if(NOT TARGET kv_pch_core OR NOT type STREQUAL "STATIC_LIBRARY" OR NOT at EQUAL 0 OR target MATCHES "^kv_pch_")
    return()
  endif()
  kv_reaches_widgets(${target} widgets)
  if(widgets)
    target_precompile_headers(${target} REUSE_FROM kv_pch_gui)
  else()
    target_precompile_headers(${target} REUSE_FROM kv_pch_core)
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(src IN LISTS sources)
    if(src MATCHES "\\$<" OR NOT src MATCHES "\\.(cpp|cxx|cc)$" OR src MATCHES "/KvUnity/")
      continue()
    endif()
    set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endforeach()
endfunction()

function(kv_relocatable_unity_builds dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    kv_automoc_when_needed(${target})
    kv_relocatable_unity(${target})
    kv_library_pch(${target})
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kv_relocatable_unity_builds("${sub}")
  endforeach()
endfunction()

if(CMAKE_UNITY_BUILD)
  cmake_language(DEFER CALL kv_relocatable_unity_builds "${CMAKE_SOURCE_DIR}")
endif()

add_compile_definitions(
  QT_NO_KEYWORDS QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING
  KV_VERSION_TEXT="${PROJECT_VERSION}")

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
  # No object names the checkout's absolute path: it maps to "." in debug info and
  # __FILE__ (the compile folder reads ./build/<preset>, where the relative paths ccache
  # writes start), so an object the shared cache made for another clone is byte for byte
  # this clone's, and gdb started in the checkout finds every file.
  add_compile_options(-fdebug-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)
endif()

if(KV_SANITIZE)
  # UBSan's null and alignment checks cost a quarter of a library unit's compile; a null
  # dereference still stops under ASan, and the fuzz build keeps both checks for the readers.
  # GCC leaves float-cast-overflow out of "undefined": a NaN or huge double converted to an
  # integer is undefined all the same, and damaged files bring such values.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize=null,alignment
                      -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
  # The runs leave ASan's use-after-return check off (scripts/env.sh): its code in every
  # function with a local array would only cost compile time and a branch at each call.
  add_compile_options($<$<CXX_COMPILER_ID:Clang>:-fsanitize-address-use-after-return=never>)
  add_link_options(-fsanitize=address,undefined)
  # A position-independent test program spends half its start applying relocations
  # (ASan's globals, vtables), and every test is a process of its own.
  add_link_options(-no-pie)
endif()

# mold links the large sanitized programs several times faster than the default linker.
find_program(KV_MOLD mold)
if(KV_MOLD AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_link_options(-fuse-ld=mold)
endif()

# kv_optimised_in_debug(<sources>...): sources of the calling folder that walk every pixel,
# byte or character of large inputs compile with -O2 even in the sanitized development
# build (still sanitized), each its own unit, or the tests that feed them such inputs take minutes.
function(kv_optimised_in_debug)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON COMPILE_OPTIONS -O2)
  endif()
endfunction()

# kv_cheap_debug_code(): test, benchmark and fuzz-harness code of the calling folder
# compiles without optimisation in debug builds (the libraries under test keep theirs):
# GoogleTest's macros cost the optimiser more than they ever gain from it. It also carries
# no line tables, a tenth of its compile: a failed expectation names its own file and line,
# and a sanitizer's report still names the test's functions and the libraries' lines.
# In sanitized builds it also leaves out UBSan's vptr check, which at -O0 guards every
# pointer use of GoogleTest's templates; the libraries keep it, and ASan covers the test
# code as before.
macro(kv_cheap_debug_code)
  add_compile_options($<$<CONFIG:Debug>:-O0> $<$<CONFIG:Debug>:-g0>)
  # GoogleTest's assertions close their own else; GCC still takes one under an unbraced if for ambiguous.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-dangling-else)
  endif()
  if(KV_SANITIZE)
    add_compile_options($<$<CONFIG:Debug>:-fno-sanitize=vptr>)
  endif()
endmacro()

if(KV_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(KV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# kv_add_library(<name> [DEPS <targets>...]): a static library of every .cpp in the
# calling folder (not its subfolders, which are libraries of their own).
function(kv_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _cpp CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB _h CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(_cpp)
    add_library(${name} STATIC ${_cpp} ${_h})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    # headers only (so far)
    add_library(${name} INTERFACE ${_h})
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# kv_preload_jpeg(<target>): loads libjpeg with the program instead of later through
# Qt's JPEG image plugin. LeakSanitizer (GCC 12) crashes at exit on the thread-local
# storage of a library opened at run time, so sanitized programs that decode or encode
# JPEG take it at start-up; the library is Qt's own, so nothing else changes.
function(kv_preload_jpeg target)
  find_package(JPEG REQUIRED)
  target_link_libraries(${target} PRIVATE "-Wl,--push-state,--no-as-needed" JPEG::JPEG "-Wl,--pop-state")
endfunction()

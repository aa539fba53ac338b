# One static library per source folder. Each library declares the libraries it uses. The build
# checks what the compiler and the linker see against the folder order below (vt_check_layers).

# The scripts the build runs to check the layers (VtLayers.sh, VtLayersCheck.cmake).
set(VT_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# The folders from the bottom up (README, Layout). A folder includes and links only folders
# before it in this list.
set(VT_FOLDER_ORDER
  platform/text platform/ui platform/db platform/os platform/net platform/report platform/webengine platform/browser
  store update ewaybill printlib
  orderlist printing download editing transfer waybill
  app)
# The one folder whose code may look up objects by name (the lookup helpers and the dialogs that
# search Qt's own).
set(VT_LOOKUP_FOLDER platform/ui)

# Whether a library or module may be linked with no symbol left undefined: clang links its
# sanitizers' run-time into programs only, so a module of sanitized objects always leaves their
# symbols open; there the plain build's check stands.
if(VT_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(VT_LINKS_COMPLETE FALSE)
else()
  set(VT_LINKS_COMPLETE TRUE)
endif()

# vt_folder_library(<target> <folder> [deps...]): a library of every .cpp/.h directly in <folder>
# (main.cpp aside), compiled in batches.
function(vt_folder_library target folder)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  if(NOT _src)
    file(WRITE ${CMAKE_BINARY_DIR}/empty_${target}.cpp "")
    set(_src ${CMAKE_BINARY_DIR}/empty_${target}.cpp)
  endif()
  vt_compile_batches(_units ${target} ${_src})
  vt_layered_library(${target} ${folder} SOURCES ${_units} LINK ${ARGN})
endfunction()

# vt_layered_library(<target> <folder> SOURCES <sources...> LINK <deps...>): the static library
# <target> of a folder's sources. Its objects are compiled once (<target>_objects) and linked, with
# the libraries it declares and nothing else, into a module that may leave no symbol undefined
# (<target>_links, in layers/): building <target> builds that module first, so a call of a function
# that only a folder above defines fails the folder's own build.
function(vt_layered_library target folder)
  cmake_parse_arguments(PARSE_ARGV 2 _a "" "" "SOURCES;LINK")
  add_library(${target}_objects OBJECT ${_a_SOURCES})
  target_link_libraries(${target}_objects PUBLIC ${_a_LINK})
  add_library(${target} STATIC)
  target_link_libraries(${target} PRIVATE ${target}_objects PUBLIC ${_a_LINK})
  add_library(${target}_links MODULE)
  set_target_properties(${target}_links PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layers)
  target_link_libraries(${target}_links PRIVATE ${target}_objects ${_a_LINK})
  if(VT_LINKS_COMPLETE)
    target_link_options(${target}_links PRIVATE LINKER:--no-undefined LINKER:--strip-debug)
  endif()
  set_target_properties(${target}_links PROPERTIES CXX_LINKER_LAUNCHER
    "sh;${VT_CMAKE_DIR}/VtLayers.sh;link;${folder};${target}")
  add_dependencies(${target} ${target}_links)
  set_property(GLOBAL PROPERTY VT_FOLDER_OF_${target} ${folder})
  set_property(GLOBAL PROPERTY VT_DEPS_OF_${target} ${_a_LINK})
  set_property(GLOBAL APPEND PROPERTY VT_FOLDER_TARGETS ${target})
  set_property(GLOBAL APPEND PROPERTY VT_COMPILED_TARGETS "${target}_objects|${target}")
endfunction()

# vt_folder_program(<target> <folder>): a program or library of a folder built outside
# vt_folder_library (its main.cpp, the printing library's exports): its compiles are checked as
# the folder's are, against the libraries it links (call after target_link_libraries).
function(vt_folder_program target folder)
  get_target_property(_deps ${target} LINK_LIBRARIES)
  if(NOT _deps)
    set(_deps "")
  endif()
  set_property(GLOBAL PROPERTY VT_FOLDER_OF_${target} ${folder})
  set_property(GLOBAL PROPERTY VT_DEPS_OF_${target} ${_deps})
  set_property(GLOBAL APPEND PROPERTY VT_FOLDER_TARGETS ${target})
  set_property(GLOBAL APPEND PROPERTY VT_COMPILED_TARGETS "${target}|${target}")
endfunction()

# Source files compiled together, VT_BATCH to a compile: most of a file's compile is reading the
# Qt and window headers it includes, which a batch reads once. 1 compiles each file alone.
set(VT_BATCH 8 CACHE STRING "Source files compiled together in one compile (1: each alone)")

# vt_compile_batches(<out-var> <name> <sources...>): the sources to give target <name>. Each
# batch file includes its .cpp files by their path below the checkout (found through the
# checkout's include folder), so two checkouts of the same sources produce the same compile and
# share the compiler cache; the files themselves stay in the target as headers, for the editor
# and the layer checks. Headers pass through; a .cpp that moc reads, or that sets Qt's options
# before its includes, compiles alone.
function(vt_compile_batches out name)
  set(_units)
  set(_batch "")
  set(_count 0)
  set(_index 0)
  foreach(f ${ARGN})
    if(NOT f MATCHES "\\.cpp$" OR VT_BATCH LESS 2)
      list(APPEND _units ${f})
      continue()
    endif()
    file(STRINGS ${f} _q REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|^#define QT_")
    if(_q)
      list(APPEND _units ${f})
      continue()
    endif()
    file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${f})
    string(APPEND _batch "#include \"${_rel}\"\n")
    set_source_files_properties(${f} PROPERTIES HEADER_FILE_ONLY ON)
    list(APPEND _units ${f})
    math(EXPR _count "${_count} + 1")
    if(_count EQUAL VT_BATCH)
      set(_unit ${CMAKE_BINARY_DIR}/batches/${name}_${_index}.cpp)
      file(CONFIGURE OUTPUT ${_unit} CONTENT "${_batch}")
      list(APPEND _units ${_unit})
      math(EXPR _index "${_index} + 1")
      set(_batch "")
      set(_count 0)
    endif()
  endforeach()
  if(_count GREATER 0)
    set(_unit ${CMAKE_BINARY_DIR}/batches/${name}_${_index}.cpp)
    file(CONFIGURE OUTPUT ${_unit} CONTENT "${_batch}")
    list(APPEND _units ${_unit})
  endif()
  # A class in a file's unnamed namespace is right there; the compiler, seeing the file included,
  # takes it for a header's.
  foreach(u ${_units})
    if(u MATCHES "/batches/")
      set_source_files_properties(${u} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
    endif()
  endforeach()
  set(${out} ${_units} PARENT_SCOPE)
endfunction()

# vt_moc_only_where_needed(<target> <sources...>): moc runs for the target only when one of its
# sources declares a Q_OBJECT or Q_GADGET class; scanning the others costs every build seconds.
function(vt_moc_only_where_needed target)
  foreach(f ${ARGN})
    file(STRINGS ${f} _q REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
    if(_q)
      return()
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()


# The folders a target may read and link: its own and those of the libraries it links, and theirs
# in turn (a library's headers include the headers of the libraries it declares).
function(_vt_reached_folders target out)
  set(_seen "")
  set(_folders "")
  set(_todo ${target})
  while(_todo)
    list(POP_FRONT _todo t)
    if(t IN_LIST _seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND _seen ${t})
    get_property(f GLOBAL PROPERTY VT_FOLDER_OF_${t})
    get_property(registered GLOBAL PROPERTY VT_DEPS_OF_${t} SET)
    if(f)
      list(APPEND _folders ${f})
    endif()
    if(registered)
      get_property(deps GLOBAL PROPERTY VT_DEPS_OF_${t})
    else()
      get_target_property(_imported ${t} IMPORTED)
      if(_imported)
        continue()
      endif()
      get_target_property(deps ${t} INTERFACE_LINK_LIBRARIES)
      if(NOT deps)
        set(deps "")
      endif()
    endif()
    list(APPEND _todo ${deps})
  endwhile()
  list(REMOVE_DUPLICATES _folders)
  set(${out} ${_folders} PARENT_SCOPE)
endfunction()

# Checks the folders against VT_FOLDER_ORDER, once all targets exist: a folder library that
# declares a library of a folder that is not below it stops the configure step, and every compile
# of a folder's sources runs through cmake/VtLayers.sh, which fails the compile (and so the folder's
# own library) when the compiler read
#  - a header of a folder above, or of a folder whose library the target does not link;
#  - a header reached through a symbolic link to such a folder, or a file of the build folder that
#    the target's own moc and uic did not make (a copy);
#  - in a file of any folder but VT_LOOKUP_FOLDER, a lookup by name: SIGNAL( or SLOT(, objectName(),
#    findChild/findChildren with a name or on another object than the one searching, ownControl(s)
#    and ownChildren, topLevelWidgets(), allWidgets(), children() of another object, or
#    invokeMethod with anything but a lambda or a member function;
#  - in an object of any folder but VT_LOOKUP_FOLDER, an undefined symbol of Qt's calls by name
#    (a method invoked or a signal connected by its text, slots connected by their names, a
#    property read by its name, a member looked up by its name, findChild/findChildren).
# Every shared library, module and program of a folder links with no symbol left undefined,
# through VtLayers.sh; a folder's static library is made by vt_layered_library, whose module does.
function(vt_check_layers)
  get_property(_targets GLOBAL PROPERTY VT_FOLDER_TARGETS)
  get_property(_compiled GLOBAL PROPERTY VT_COMPILED_TARGETS)
  set(_errors "")
  foreach(entry ${_compiled})
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 1 t)
    get_property(f GLOBAL PROPERTY VT_FOLDER_OF_${t})
    if(NOT f IN_LIST VT_FOLDER_ORDER)
      message(FATAL_ERROR "Folder ${f} (${t}) has no place in VT_FOLDER_ORDER (cmake/VtFolders.cmake)")
    endif()
  endforeach()
  foreach(t ${_targets})
    get_property(folder GLOBAL PROPERTY VT_FOLDER_OF_${t})
    get_property(deps GLOBAL PROPERTY VT_DEPS_OF_${t})
    list(FIND VT_FOLDER_ORDER ${folder} _own_rank)
    foreach(d ${deps})
      get_property(df GLOBAL PROPERTY VT_FOLDER_OF_${d})
      if(df)
        list(FIND VT_FOLDER_ORDER ${df} _dep_rank)
        if(_dep_rank GREATER _own_rank)
          string(APPEND _errors "  ${t} links ${d}: ${df}/ is above ${folder}/\n")
        endif()
      endif()
    endforeach()
  endforeach()
  # What a folder's targets link in the end, however it was added (a target_link_libraries of its
  # objects or its module after the library was declared).
  foreach(entry ${_compiled})
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 compiled)
    list(GET entry 1 t)
    get_property(folder GLOBAL PROPERTY VT_FOLDER_OF_${t})
    list(FIND VT_FOLDER_ORDER ${folder} _own_rank)
    foreach(lt ${compiled} ${t} ${t}_links)
      if(NOT TARGET ${lt})
        continue()
      endif()
      get_target_property(_libs ${lt} LINK_LIBRARIES)
      if(NOT _libs)
        continue()
      endif()
      foreach(d ${_libs})
        if(NOT TARGET ${d})
          continue()
        endif()
        get_property(df GLOBAL PROPERTY VT_FOLDER_OF_${d})
        if(df)
          list(FIND VT_FOLDER_ORDER ${df} _dep_rank)
          set(_line "  ${lt} links ${d}: ${df}/ is above ${folder}/\n")
          string(FIND "${_errors}" "${_line}" _known)
          if(_dep_rank GREATER _own_rank AND _known EQUAL -1)
            string(APPEND _errors "${_line}")
          endif()
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(_errors)
    message(FATAL_ERROR "Folder dependencies out of order (cmake/VtFolders.cmake):\n${_errors}")
  endif()
  # Every library and module of a folder is linked with no symbol left undefined, so that a call of
  # a function only a folder above defines fails its build, not its loading: a shared library or
  # module itself, a static library through its module (vt_layered_library).
  foreach(t ${_targets})
    get_property(folder GLOBAL PROPERTY VT_FOLDER_OF_${t})
    get_target_property(_type ${t} TYPE)
    if(_type STREQUAL "STATIC_LIBRARY" AND NOT TARGET ${t}_links)
      string(APPEND _errors "  ${t} (${folder}/): a static library made without vt_layered_library, so nothing "
                            "links its objects alone\n")
    elseif(_type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      if(VT_LINKS_COMPLETE AND NOT _type STREQUAL "EXECUTABLE")
        set_property(TARGET ${t} APPEND PROPERTY LINK_OPTIONS LINKER:--no-undefined)
      endif()
      get_target_property(_launcher ${t} CXX_LINKER_LAUNCHER)
      if(NOT _launcher)
        set_target_properties(${t} PROPERTIES CXX_LINKER_LAUNCHER "sh;${VT_CMAKE_DIR}/VtLayers.sh;link;${folder};${t}")
      endif()
    endif()
  endforeach()
  if(_errors)
    message(FATAL_ERROR "Folder libraries not linked alone (cmake/VtFolders.cmake):\n${_errors}")
  endif()
  # Each compiled target's settings for the check, in a file the launcher reads.
  string(REPLACE ";" "," _order "${VT_FOLDER_ORDER}")
  foreach(entry ${_compiled})
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 compiled)
    list(GET entry 1 t)
    get_property(folder GLOBAL PROPERTY VT_FOLDER_OF_${t})
    _vt_reached_folders(${t} _reached)
    # What moc and uic make of the target's files, the one place in the build folder its
    # compiles may read besides the file they compile.
    get_target_property(_generated ${compiled} AUTOGEN_BUILD_DIR)
    if(NOT _generated)
      get_target_property(_generated ${compiled} BINARY_DIR)
      set(_generated ${_generated}/${compiled}_autogen)
    endif()
    file(RELATIVE_PATH _generated ${CMAKE_BINARY_DIR} ${_generated})
    set(_nm "${CMAKE_NM}")
    if(NOT _nm)
      set(_nm nm)
    endif()
    set(_settings ${CMAKE_BINARY_DIR}/layers/${compiled}.cmake)
    file(CONFIGURE OUTPUT ${_settings} CONTENT
"set(VT_TARGET \"${t}\")
set(VT_FOLDER \"${folder}\")
set(VT_REACHED \"${_reached}\")
set(VT_ORDER \"${VT_FOLDER_ORDER}\")
set(VT_LOOKUP_FOLDER \"${VT_LOOKUP_FOLDER}\")
set(VT_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
set(VT_BINARY_DIR \"${CMAKE_BINARY_DIR}\")
set(VT_GENERATED_DIR \"${_generated}\")
set(VT_NM \"${_nm}\")
")
    get_target_property(_launcher ${compiled} CXX_COMPILER_LAUNCHER)
    if(NOT _launcher)
      set(_launcher "")
    endif()
    set_target_properties(${compiled} PROPERTIES CXX_COMPILER_LAUNCHER
      "sh;${VT_CMAKE_DIR}/VtLayers.sh;compile;${CMAKE_COMMAND};${_settings};${_launcher}")
  endforeach()
endfunction()

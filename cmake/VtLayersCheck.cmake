# Checks one compile of a program folder, after the compiler ran (cmake/VtLayers.sh):
#  - every file of the checkout the compiler read (its dependency file, -MF) against the folder
#    order: a file of a folder above, or of a folder whose library the target does not link, is
#    refused (each path resolved, so a symbolic link counts as the file it links to), and so is
#    every file of the build folder but the compiled file and what moc and uic made for the target;
#  - the text of every file it read, of any folder but VT_LOOKUP_FOLDER, for lookups by name
#    (vt_check_layers in cmake/VtFolders.cmake lists them). A file found clean is not read again
#    until it changes (a stamp under layers/searched/);
#  - outside VT_LOOKUP_FOLDER, the symbols the object leaves undefined, for Qt's calls by name.
# On a finding the object is removed, so the next build compiles and checks it again, and the
# compile fails.
#   cmake -DVT_SETTINGS=<layers/<target>.cmake> -P VtLayersCheck.cmake -- <compile command...>
cmake_minimum_required(VERSION 3.22)
include(${VT_SETTINGS})

# The compile command: what follows "--".
set(_cmd "")
set(_in FALSE)
math(EXPR _last "${CMAKE_ARGC} - 1")
foreach(i RANGE 0 ${_last})
  if(_in)
    list(APPEND _cmd "${CMAKE_ARGV${i}}")
  elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
    set(_in TRUE)
  endif()
endforeach()
set(_object "")
set(_depfile "")
set(_source "")
list(LENGTH _cmd _n)
set(i 0)
while(i LESS _n)
  list(GET _cmd ${i} _a)
  math(EXPR i "${i} + 1")
  if(i LESS _n)
    if(_a STREQUAL "-o")
      list(GET _cmd ${i} _object)
    elseif(_a STREQUAL "-MF")
      list(GET _cmd ${i} _depfile)
    elseif(_a STREQUAL "-c")
      list(GET _cmd ${i} _source)
    endif()
  endif()
endwhile()
if(NOT _depfile)
  message(FATAL_ERROR "${VT_TARGET}: the compile of ${_source} wrote no dependency file (-MF), so its "
                      "folders cannot be checked")
endif()
cmake_path(ABSOLUTE_PATH _depfile BASE_DIRECTORY "${VT_BINARY_DIR}")

# The file's code without comments, on one line, its semicolons (list separators to CMake) made
# blanks. A // comment starts after a blank or a bracket (a string's "http://" is no comment).
function(_vt_code file out)
  file(READ "${file}" t)
  string(REPLACE ";" " " t "${t}")
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " t "${t}")
  string(REGEX REPLACE "([ \t\r\n(){}])//[^\n]*" "\\1" t "\n${t}")
  string(REGEX REPLACE "[ \t\r\n]+" " " t " ${t} ")
  set(${out} "${t}" PARENT_SCOPE)
endfunction()

# The lookups by name in the file's code, one line each, empty when there are none.
function(_vt_lookups file rel out)
  _vt_code("${file}" t)
  set(found "")
  string(REGEX MATCHALL "[^A-Za-z0-9_](SIGNAL|SLOT) *\\(" m "${t}")
  if(m)
    string(APPEND found "  ${rel}: names a signal or slot by its text (SIGNAL/SLOT); connect the member functions\n")
  endif()
  string(REGEX MATCHALL "[^A-Za-z0-9_]objectName *\\(" m "${t}")
  if(m)
    string(APPEND found "  ${rel}: reads an object's name (objectName()); keep the object itself\n")
  endif()
  string(REGEX MATCHALL "[^A-Za-z0-9_](topLevelWidgets|allWidgets|topLevelWindows|allWindows) *\\(" m "${t}")
  if(m)
    string(APPEND found "  ${rel}: searches the application's windows (topLevelWidgets(), allWidgets())\n")
  endif()
  string(REGEX MATCHALL "[^A-Za-z0-9_](ownControls?|ownChildren) *(<[^<>()]*>)? *\\(" m "${t}")
  if(m)
    string(APPEND found "  ${rel}: looks up a control by its name (ownControl, ownControls, ownChildren)\n")
  endif()
  # findChild, findChildren: of the object itself (no object before it, or this), and by type.
  string(REGEX MATCHALL "([A-Za-z0-9_]+ *\\( *\\)|[A-Za-z0-9_]+|[])]) *(->|\\.) *findChild(ren)? *[<(]" m "${t}")
  foreach(c IN LISTS m)
    string(REGEX MATCH "^([A-Za-z0-9_]+ *\\( *\\)|[A-Za-z0-9_]+|[])])" root "${c}")
    if(NOT root STREQUAL "this")
      string(APPEND found "  ${rel}: searches the children of another object (${c}...); a window searches only its own\n")
    endif()
  endforeach()
  string(REGEX MATCHALL "findChild(ren)? *(<[^()]*>)? *\\( *[^) ][^)]*\\)" m "${t}")
  foreach(c IN LISTS m)
    if(NOT c MATCHES "\\( *Qt::[A-Za-z]+ *\\)$")
      string(APPEND found "  ${rel}: looks up a child by its name (${c})\n")
    endif()
  endforeach()
  string(REGEX MATCHALL "(->|\\.) *children *\\( *\\)" m "${t}")
  if(m)
    string(APPEND found "  ${rel}: searches the children of another object (children())\n")
  endif()
  # invokeMethod with a lambda or a member function; a name in a string is a lookup.
  string(REGEX MATCHALL "invokeMethod *\\(([^,()]|\\([^()]*\\))*, *[^ ]" m "${t}")
  foreach(c IN LISTS m)
    if(NOT c MATCHES "[[&]$")
      string(APPEND found "  ${rel}: invokes a method by its name (${c}...); pass a lambda or the member function\n")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

file(READ "${_depfile}" _deps)
string(REPLACE "\\\n" " " _deps "${_deps}")
string(REGEX REPLACE "^[^\n]*: " "" _deps "${_deps}")
string(REPLACE ";" " " _deps "${_deps}")
string(REGEX REPLACE "[ \t\r\n]+" ";" _deps "${_deps}")

list(FIND VT_ORDER "${VT_FOLDER}" _own_rank)
set(_errors "")
set(_lookups "")
set(_seen "")
# Every path as the file system resolves it: a header reached through a symbolic link is the file
# it links to.
file(REAL_PATH "${VT_SOURCE_DIR}" _source_dir)
file(REAL_PATH "${VT_BINARY_DIR}" _binary_dir)
set(_own_source "")
if(_source)
  file(REAL_PATH "${_source}" _own_source BASE_DIRECTORY "${VT_BINARY_DIR}")
endif()
foreach(dep IN LISTS _deps)
  if(NOT dep OR dep MATCHES ":$")
    continue()
  endif()
  file(REAL_PATH "${dep}" dep BASE_DIRECTORY "${VT_BINARY_DIR}")
  string(FIND "${dep}" "${_binary_dir}/" _in_build)
  string(FIND "${dep}" "${_source_dir}/" _in_source)
  # Of the build folder a compile reads only what was made for it: the file it compiles (a batch,
  # moc's collection) and what moc and uic made of its target's own files. A copy of a header put
  # there would hide the folder it comes from.
  if(_in_build EQUAL 0)
    string(FIND "${dep}" "${_binary_dir}/${VT_GENERATED_DIR}/" _generated)
    if(NOT dep STREQUAL _own_source AND NOT _generated EQUAL 0)
      file(RELATIVE_PATH rel "${_binary_dir}" "${dep}")
      string(APPEND _errors "  ${rel}: a file in the build folder that ${VT_TARGET}'s own generators did "
                            "not make (a copy hides the folder it comes from; include the file itself)\n")
    endif()
    continue()
  endif()
  if(NOT _in_source EQUAL 0)
    continue()
  endif()
  file(RELATIVE_PATH rel "${_source_dir}" "${dep}")
  if(rel IN_LIST _seen)
    continue()
  endif()
  list(APPEND _seen "${rel}")
  set(folder "")
  foreach(f IN LISTS VT_ORDER)
    string(FIND "${rel}" "${f}/" _at)
    if(_at EQUAL 0)
      set(folder "${f}")
      break()
    endif()
  endforeach()
  if(NOT folder)
    continue()
  endif()
  list(FIND VT_ORDER "${folder}" _rank)
  if(_rank GREATER _own_rank)
    string(APPEND _errors "  ${rel}: ${folder}/ is above ${VT_FOLDER}/\n")
  elseif(NOT folder IN_LIST VT_REACHED)
    string(APPEND _errors "  ${rel}: ${VT_TARGET} does not link the library of ${folder}/ (declare it in "
                          "${VT_FOLDER}/CMakeLists.txt)\n")
  endif()
  if(folder STREQUAL VT_LOOKUP_FOLDER)
    continue()
  endif()
  set(_stamp "${VT_BINARY_DIR}/layers/searched/${rel}")
  if(EXISTS "${_stamp}" AND NOT "${dep}" IS_NEWER_THAN "${_stamp}")
    continue()
  endif()
  _vt_lookups("${dep}" "${rel}" _found)
  if(_found)
    string(APPEND _lookups "${_found}")
  else()
    get_filename_component(_stamp_dir "${_stamp}" DIRECTORY)
    file(MAKE_DIRECTORY "${_stamp_dir}")
    file(TOUCH "${_stamp}")
  endif()
endforeach()

# The calls by name the object leaves to Qt, however the code spelled them (a macro, a member
# pointer, a computed string, a header of a folder the text search does not read): the symbols it
# leaves undefined. A call with a lambda or a member function leaves other symbols.
set(_by_name "")
if(_object)
  cmake_path(ABSOLUTE_PATH _object BASE_DIRECTORY "${VT_BINARY_DIR}")
endif()
if(_object AND NOT VT_FOLDER STREQUAL VT_LOOKUP_FOLDER)
  execute_process(COMMAND "${VT_NM}" -C -u "${_object}" RESULT_VARIABLE _rc OUTPUT_VARIABLE _undefined
                  ERROR_VARIABLE _nm_error)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${VT_TARGET}: ${VT_NM} could not list the symbols of ${_object}, so its calls by "
                        "name cannot be checked:\n${_nm_error}")
  endif()
  string(REPLACE ";" " " _undefined "${_undefined}")
  foreach(_call IN ITEMS
          "QMetaObject::invokeMethod\\(QObject\\*, char const\\*@invokes a method by its name"
          "QObject::connect\\(QObject const\\*, char const\\*@connects a signal and slot by their text"
          "QMetaObject::connectSlotsByName\\(@connects slots by their names"
          "QObject::property\\(char const\\*\\)@reads a property by its name"
          "QMetaObject::indexOf(Method|Slot|Signal|Property)\\(@looks up a member by its name"
          "QMetaMethod::invoke(OnGadget)?\\(@invokes a method looked up by its name"
          "qt_qFindChild(ren)?_helper\\(@searches an object's children (findChild, findChildren)")
    string(REPLACE "@" ";" _call "${_call}")
    list(GET _call 0 _symbol)
    list(GET _call -1 _what)
    string(REGEX MATCHALL " U ${_symbol}[^\n]*" _hits "${_undefined}")
    foreach(_hit IN LISTS _hits)
      string(REGEX REPLACE "^ U " "" _hit "${_hit}")
      string(APPEND _by_name "  ${_hit}: ${_what}\n")
    endforeach()
  endforeach()
endif()

if(_errors OR _lookups OR _by_name)
  if(_object)
    file(REMOVE "${_object}")
  endif()
  # A batch names the files it compiles.
  set(_compiled "${_source}")
  if(_source MATCHES "/batches/[^/]*\\.cpp$" AND EXISTS "${_source}")
    file(STRINGS "${_source}" _members REGEX "^#include \"")
    string(REGEX REPLACE "#include \"([^\"]*)\"" "\\1" _members "${_members}")
    string(REPLACE ";" ", " _members "${_members}")
    set(_compiled "${_members}")
  endif()
  set(_text "")
  if(_errors)
    string(APPEND _text "${VT_TARGET} (${VT_FOLDER}/) read, compiling ${_compiled}, files of folders it may "
                        "not use (VT_FOLDER_ORDER in cmake/VtFolders.cmake; README, Layout):\n${_errors}")
  endif()
  if(_lookups)
    string(APPEND _text "Lookups by name outside ${VT_LOOKUP_FOLDER}/ (reach a window of another folder through "
                        "a pure virtual of the slice; README, Layout):\n${_lookups}")
  endif()
  if(_by_name)
    file(RELATIVE_PATH _object_rel "${VT_BINARY_DIR}" "${_object}")
    string(APPEND _text "Calls by name outside ${VT_LOOKUP_FOLDER}/, left undefined by ${_object_rel} (compiling "
                        "${_compiled}); reach a window of another folder through a pure virtual of the slice, "
                        "call a member function or a lambda (README, Layout):\n${_by_name}")
  endif()
  message(FATAL_ERROR "${_text}")
endif()

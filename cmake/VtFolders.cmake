# One static library per source folder. Each library declares the libraries it uses; a file that
# includes a header of a folder its library does not declare fails the configure step, so a
# dependency cannot creep in unnoticed.

# The folders from the bottom up (README, Layout). A folder includes and links only folders
# before it in this list.
set(VT_FOLDER_ORDER
  platform/text platform/ui platform/db platform/os platform/net platform/report platform/browser
  store ewaybill printlib
  orderlist printing download editing transfer waybill
  app)

# vt_folder_library(<target> <folder> [deps...]): a library of every .cpp/.h directly in <folder>.
function(vt_folder_library target folder)
  set_property(GLOBAL PROPERTY VT_FOLDER_OF_${target} ${folder})
  set_property(GLOBAL APPEND PROPERTY VT_FOLDER_TARGETS ${target})
  set_property(GLOBAL PROPERTY VT_DEPS_OF_${target} ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  if(NOT _src)
    file(WRITE ${CMAKE_BINARY_DIR}/empty_${target}.cpp "")
    set(_src ${CMAKE_BINARY_DIR}/empty_${target}.cpp)
  endif()
  add_library(${target} STATIC ${_src})
  target_link_libraries(${target} PUBLIC ${ARGN})
endfunction()

# Checks every folder library's includes against its declared dependencies, and both against
# VT_FOLDER_ORDER: an include or a link of a folder above is refused. Run once, after all folder
# libraries exist.
function(vt_check_folder_includes)
  get_property(_targets GLOBAL PROPERTY VT_FOLDER_TARGETS)
  set(_known_folders)
  foreach(t ${_targets})
    get_property(f GLOBAL PROPERTY VT_FOLDER_OF_${t})
    list(APPEND _known_folders ${f})
    list(FIND VT_FOLDER_ORDER ${f} _rank)
    if(_rank EQUAL -1)
      message(FATAL_ERROR "Folder ${f} (${t}) has no place in VT_FOLDER_ORDER (cmake/VtFolders.cmake)")
    endif()
  endforeach()
  set(_errors "")
  foreach(t ${_targets})
    get_property(folder GLOBAL PROPERTY VT_FOLDER_OF_${t})
    get_property(deps GLOBAL PROPERTY VT_DEPS_OF_${t})
    list(FIND VT_FOLDER_ORDER ${folder} _own_rank)
    set(_allowed ${folder})
    foreach(d ${deps})
      get_property(df GLOBAL PROPERTY VT_FOLDER_OF_${d})
      if(df)
        list(APPEND _allowed ${df})
        list(FIND VT_FOLDER_ORDER ${df} _dep_rank)
        if(NOT _dep_rank LESS _own_rank)
          string(APPEND _errors "  ${t} links ${d}: ${df}/ is not below ${folder}/\n")
        endif()
      endif()
    endforeach()
    file(GLOB _files ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    foreach(file ${_files})
      # Quoted and angle-bracket includes alike: <waybill/TForm29.h> names a folder too.
      file(STRINGS ${file} _incs REGEX "^[ \t]*#[ \t]*include[ \t]+[\"<][^\">]+/[^\">/]+[\">]")
      foreach(inc ${_incs})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+[\"<]([^\">]+)/[^\">/]+[\">].*$" "\\1" incdir "${inc}")
        list(FIND _known_folders ${incdir} _is_known)
        if(_is_known GREATER -1)
          file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${file})
          list(FIND _allowed ${incdir} _ok)
          if(_ok EQUAL -1)
            string(APPEND _errors "  ${rel} includes ${incdir}/, which ${t} does not declare\n")
          endif()
          list(FIND VT_FOLDER_ORDER ${incdir} _inc_rank)
          if(_inc_rank GREATER _own_rank)
            string(APPEND _errors "  ${rel} includes ${incdir}/, which is not below ${folder}/\n")
          endif()
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(_errors)
    message(FATAL_ERROR "Folder dependencies out of order (cmake/VtFolders.cmake):\n${_errors}")
  endif()
endfunction()

# Checks that no folder looks up a window, control or method of another folder by name at run
# time, which neither the compiler nor the include check sees: a renamed widget would break such
# a lookup in silence. A line that looks up by name (findChild, findChildren, ownControl,
# ownControls, ownChildren, an objectName() comparison, invokeMethod with a method's name) may
# only name what its own folder names: every name in quotes on it must also stand in quotes
# elsewhere in the same folder (where the folder sets it), and a method invoked by name must be
# declared in one of the folder's headers. A window's name in quotes ("Form29") stands only where
# its folder sets it, so that a helper searching the windows by a name passed to it is caught too. Another folder's window is reached through a pure
# virtual of the slice instead. Run once, after all folder libraries exist.
function(vt_check_name_lookups)
  get_property(_targets GLOBAL PROPERTY VT_FOLDER_TARGETS)
  set(_lookup "(findChild(ren)?[ \t]*<|ownControls?[ \t]*<|ownChildren[ \t]*\\(|objectName\\(\\)[ \t]*[!=]=|[!=]=[^;]*objectName\\(\\)|invokeMethod[ \t]*\\([^,]*,[ \t]*(QStringLiteral\\(|QLatin1String\\()?\")")
  # Names Qt itself gives the parts of its own dialogs.
  set(_qt_names "\"treeView\"" "\"listView\"" "\"fileNameEdit\"" "\"qt_scrollarea_viewport\"")
  set(_errors "")
  foreach(t ${_targets})
    get_property(folder GLOBAL PROPERTY VT_FOLDER_OF_${t})
    file(GLOB _files ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    file(GLOB _headers ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    set(_all ${_qt_names})
    set(_found "")
    foreach(file ${_files})
      # The lines that hold a name in quotes; brackets and semicolons would upset CMake's lists.
      file(READ ${file} _text)
      string(REGEX REPLACE "[][;]" " " _text "${_text}")
      string(REGEX MATCHALL "[^\n]*\"[A-Za-z_][A-Za-z0-9_]*\"[^\n]*" _lines "${_text}")
      foreach(line IN LISTS _lines)
        string(REGEX MATCHALL "\"[A-Za-z_][A-Za-z0-9_]*\"" _names "${line}")
        # A window's name ("Form29") given anywhere but where the folder names its own window is
        # taken for a lookup: a helper that searches the windows by a name passed to it hides
        # the search itself.
        string(REGEX MATCHALL "\"Form[0-9A-Za-z]+\"" _windows "${line}")
        if(_windows AND NOT line MATCHES "setObjectName")
          file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${file})
          foreach(n ${_windows})
            list(APPEND _found "${rel}|c|${n}")
          endforeach()
          list(REMOVE_ITEM _names ${_windows})
        endif()
        if(line MATCHES "${_lookup}")
          file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${file})
          set(kind c)
          if(line MATCHES "invokeMethod")
            set(kind m)
          endif()
          foreach(n ${_names})
            list(APPEND _found "${rel}|${kind}|${n}")
          endforeach()
        else()
          list(APPEND _all ${_names})
        endif()
      endforeach()
    endforeach()
    if(NOT _found)
      continue()
    endif()
    set(_header_text "")
    foreach(h ${_headers})
      file(READ ${h} _h)
      string(APPEND _header_text "${_h}")
    endforeach()
    foreach(f ${_found})
      string(REGEX REPLACE "\\|.*$" "" rel "${f}")
      string(REGEX REPLACE "^[^|]*\\|([cm])\\|.*$" "\\1" kind "${f}")
      string(REGEX REPLACE "^[^|]*\\|[cm]\\|" "" n "${f}")
      string(REPLACE "\"" "" bare "${n}")
      list(FIND _all "${n}" _own)
      if(_own GREATER -1)
        continue()
      endif()
      # A method the folder declares (invokeMethod by name of its own slot).
      if(kind STREQUAL "m" AND _header_text MATCHES "[^A-Za-z0-9_]${bare}[ \t]*\\(")
        continue()
      endif()
      string(APPEND _errors "  ${rel} looks up ${n} by name, which ${folder}/ does not name\n")
    endforeach()
  endforeach()
  if(_errors)
    message(FATAL_ERROR "Lookups by name across folders (cmake/VtFolders.cmake; reach another folder's window through a pure virtual of the slice):\n${_errors}")
  endif()
endfunction()

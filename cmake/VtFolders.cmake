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
      file(STRINGS ${file} _incs REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+/[^\"/]+\"")
      foreach(inc ${_incs})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)/[^\"/]+\".*$" "\\1" incdir "${inc}")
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

# The layer check refuses every way a folder reaches a folder above it or looks another folder's
# objects up by name. A small copy of the folder layout (tree/, built with cmake/VtFolders.cmake)
# is configured once; each probe is written into it, and building the probe's folder's own target
# must fail with the check's message. Without probes the copy builds (the lookup folder may look up
# by name).
#   cmake -DVT_SOURCE_DIR=<checkout> -DVT_WORK_DIR=<scratch> -DVT_CXX=<compiler> -DVT_QT6_DIR=<dir>
#         [-DVT_LAUNCHER=ccache] -P LayerProbes.cmake
cmake_minimum_required(VERSION 3.22)

set(tree ${VT_WORK_DIR}/tree)
set(build ${VT_WORK_DIR}/build)
file(REMOVE_RECURSE ${VT_WORK_DIR})
file(COPY ${VT_SOURCE_DIR}/tests/layercheck/tree/ DESTINATION ${tree})
set(launcher "")
if(VT_LAUNCHER)
  set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${VT_LAUNCHER})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${tree} -B ${build} -G Ninja -DCMAKE_BUILD_TYPE=
                        -DVT_CMAKE=${VT_SOURCE_DIR}/cmake -DCMAKE_CXX_COMPILER=${VT_CXX} -DQt6_DIR=${VT_QT6_DIR}
                        ${launcher}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The probes' folders do not configure:\n${out}")
endif()

function(build_target target out_rc out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --target ${target}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out_rc} ${rc} PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

build_target(all rc text)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The probes' folders do not build without probes:\n${text}")
endif()

set(failures "")
# probe(<name> <target> <expected text>): the files of probes/<name>/ written over the tree, the
# target built, the tree put back as it was. A file <path>.link becomes a symbolic link <path> to
# the path it holds.
function(probe name target expected)
  file(GLOB_RECURSE sources RELATIVE ${VT_SOURCE_DIR}/tests/layercheck/probes/${name}
       ${VT_SOURCE_DIR}/tests/layercheck/probes/${name}/*)
  set(files "")
  foreach(source ${sources})
    string(REGEX REPLACE "\\.link$" "" file "${source}")
    list(APPEND files ${file})
    if(EXISTS ${tree}/${file})
      file(READ ${tree}/${file} kept_${file})
    endif()
    file(READ ${VT_SOURCE_DIR}/tests/layercheck/probes/${name}/${source} content)
    if(file STREQUAL source)
      # Written anew, so that the build sees the file changed.
      file(WRITE ${tree}/${file} "${content}")
    else()
      string(STRIP "${content}" content)
      file(REMOVE ${tree}/${file})
      file(CREATE_LINK "${content}" ${tree}/${file} SYMBOLIC)
    endif()
  endforeach()
  build_target(${target} rc text)
  foreach(file ${files})
    file(REMOVE ${tree}/${file})
    if(DEFINED kept_${file})
      file(WRITE ${tree}/${file} "${kept_${file}}")
    endif()
  endforeach()
  string(FIND "${text}" "${expected}" at)
  if(rc EQUAL 0)
    string(APPEND failures "  ${name}: ${target} built\n")
  elseif(at EQUAL -1)
    string(APPEND failures "  ${name}: ${target} failed, but not with \"${expected}\":\n${text}\n")
  else()
    message(STATUS "refused: ${name}")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(above "waybill/TForm29.h: waybill/ is above printing/")
probe(include-without-blank vt_printing "${above}")
probe(include-with-comment vt_printing "${above}")
probe(include-through-parent vt_printing "${above}")
probe(header-through-macro vt_printing "${above}")
probe(include-continued vt_printing "${above}")
probe(subfolder-header vt_printing "${above}")
probe(upper-function-called vt_printing "printing/ uses what neither printing/ nor the libraries vt_printing links define")
probe(updater-includes-app update "app/TForm1.h: app/ is above update/")
probe(child-by-name vt_printing "looks up a child by its name")
probe(first-application-window vt_printing "searches the application's windows")
probe(name-prefix vt_printing "reads an object's name")
probe(button-by-caption vt_printing "searches the children of another object")
probe(signal-slot-text vt_printing "names a signal or slot by its text")
probe(method-by-name vt_printing "invokes a method by its name")
# Spelled so that no text search sees them: the symbols the objects leave undefined tell.
probe(method-by-computed-name vt_printing "QMetaObject::invokeMethod(QObject*, char const*")
probe(method-by-name-in-brackets vt_printing "QMetaObject::invokeMethod(QObject*, char const*")
probe(signal-slot-coded-text vt_printing "QObject::connect(QObject const*, char const*")
probe(slots-by-name vt_printing "QMetaObject::connectSlotsByName(QObject*)")
probe(property-by-name vt_printing "QObject::property(char const*) const")
probe(method-index-invoked vt_printing "QMetaObject::indexOfMethod(char const*) const")
probe(child-through-macro vt_printing "qt_qFindChild_helper(")
probe(child-through-member-pointer vt_printing "qt_qFindChild_helper(")
probe(button-by-caption-qualified vt_printing "qt_qFindChildren_helper(")
probe(lookup-macro-in-data vt_printing "qt_qFindChild_helper(")
probe(header-through-link vt_printing "${above}")
probe(header-copied-into-build vt_printing "copies/printing/Up.h: a file in the build folder that vt_printing's own")
probe(upward-link-added print "print links vt_waybill: waybill/ is above printlib/")
probe(makerkey-calls-app vt_makerkey "update/ uses what neither update/ nor the libraries vt_makerkey links define")
probe(exports-call-above print "printlib/ uses what neither printlib/ nor the libraries print links define")

if(failures)
  message(FATAL_ERROR "Probes the layer check let through:\n${failures}")
endif()

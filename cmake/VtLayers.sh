#!/bin/sh
# The launcher of every compile of the program's folders, and of the link of each folder's check
# module (cmake/VtFolders.cmake, vt_check_layers and vt_layered_library).
#   VtLayers.sh compile <cmake> <settings> <compile command...>
#     compiles, then checks the files the compiler read (cmake/VtLayersCheck.cmake);
#   VtLayers.sh link <folder> <target> <link command...>
#     links the module; when symbols are left undefined, says what that means.
mode=$1
shift
case $mode in
compile)
  cmake=$1
  settings=$2
  shift 2
  "$@" || exit
  exec "$cmake" -DVT_SETTINGS="$settings" -P "$(dirname "$0")/VtLayersCheck.cmake" -- "$@"
  ;;
link)
  folder=$1
  target=$2
  shift 2
  "$@" && exit 0
  status=$?
  echo "$target: $folder/ uses what neither $folder/ nor the libraries $target links define (the undefined" \
    "symbols above): a folder reaches the work of a folder above through a pure virtual of its slice" \
    "(README, Layout)" >&2
  exit $status
  ;;
*)
  echo "VtLayers.sh: unknown mode $mode" >&2
  exit 2
  ;;
esac

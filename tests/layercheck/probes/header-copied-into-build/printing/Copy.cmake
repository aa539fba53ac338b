configure_file(${CMAKE_SOURCE_DIR}/waybill/TForm29.h ${CMAKE_BINARY_DIR}/copies/printing/Up.h COPYONLY)
target_include_directories(vt_printing_objects PRIVATE ${CMAKE_BINARY_DIR}/copies)

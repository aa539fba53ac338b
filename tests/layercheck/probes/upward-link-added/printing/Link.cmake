target_link_libraries(print PRIVATE vt_waybill)

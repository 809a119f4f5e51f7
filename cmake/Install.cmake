# What `cmake --install` gives. Nothing installed holds the prefix, so the tree can be moved.
include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/mp4enc)

install(TARGETS mp4enc EXPORT mp4enc)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/mp4enc TYPE INCLUDE)

# A host links nothing but the library, so the exported target is the whole package.
install(EXPORT mp4enc NAMESPACE mp4enc:: FILE mp4encConfig.cmake DESTINATION ${package_dir})
write_basic_package_version_file(mp4encConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/mp4encConfigVersion.cmake DESTINATION ${package_dir})

file(RELATIVE_PATH libdir_to_includedir ${CMAKE_INSTALL_FULL_LIBDIR} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/mp4enc.pc.in mp4enc.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/mp4enc.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

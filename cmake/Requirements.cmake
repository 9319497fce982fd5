# Finds what the build needs and, when something is missing, stops with one line that names the
# Debian packages to install (scripts/install-deps.sh installs them all), not with CMake's pages.

function(korvane_missing what packages)
    # The line the scripts show in place of CMake's own report.
    message(NOTICE "korvane: ${what} is missing: install the Debian package(s) ${packages} "
                   "(scripts/install-deps.sh installs everything the build needs).")
    message(FATAL_ERROR "${what} is missing")
endfunction()

# korvane_require_qt(<component>...): Qt 6 with these components.
macro(korvane_require_qt)
    find_package(Qt6 QUIET COMPONENTS ${ARGN})
    set(_korvane_qt_packages_Widgets "qt6-base-dev")
    set(_korvane_qt_packages_Test "qt6-base-dev")
    # Qt Charts needs Qt's OpenGL development files, which qt6-base-dev only recommends.
    set(_korvane_qt_packages_Charts "qt6-charts-dev libqt6opengl6-dev")
    set(_korvane_qt_packages_PrintSupport "qt6-base-dev")
    # Qt HttpServer's CMake files ask for Qt WebSockets, which its package does not depend on.
    set(_korvane_qt_packages_HttpServer "qt6-httpserver-dev qt6-websockets-dev")
    foreach(_component IN ITEMS ${ARGN})
        if(NOT Qt6${_component}_FOUND)
            korvane_missing("Qt 6 ${_component}" "${_korvane_qt_packages_${_component}}")
        endif()
    endforeach()
endmacro()

# korvane_require_pkg(<prefix> <pkg-config module> <Debian package>)
macro(korvane_require_pkg prefix module package)
    find_package(PkgConfig QUIET)
    if(NOT PKG_CONFIG_FOUND)
        korvane_missing("pkg-config" "pkg-config")
    endif()
    pkg_check_modules(${prefix} QUIET IMPORTED_TARGET GLOBAL ${module})
    if(NOT ${prefix}_FOUND)
        korvane_missing("The library ${module}" "${package}")
    endif()
endmacro()

# korvane_require_package(<CMake package> <Debian package>)
macro(korvane_require_package name package)
    find_package(${name} QUIET)
    if(NOT ${name}_FOUND)
        korvane_missing("${name}" "${package}")
    endif()
endmacro()

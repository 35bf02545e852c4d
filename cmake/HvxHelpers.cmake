# Adds every child folder of the current source folder that has a CMakeLists.txt, in name order,
# except those named as arguments (added by hand where order matters).
function(hvx_add_subdirectories)
    set(skip ${ARGN})
    file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child IN LISTS children)
        if(child IN_LIST skip)
            continue()
        endif()
        if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# hvx_add_test(NAME <name> SOURCES <files...> [GUI] [CRASHES] [LIBS <targets...>] [ENV <VAR=value...>] [LABELS <labels...>])
# A Qt Test executable registered with ctest, run offscreen. GUI links the GUI library and its test support, and
# draws Qt Quick in software. CRASHES: the test makes programs crash on purpose to see how the crash is handled;
# in the sanitizer build the sanitizers leave that crash to the program instead of reporting it and exiting.
function(hvx_add_test)
    cmake_parse_arguments(T "GUI;CRASHES" "NAME;TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test VeltaroLibSync HvxTestSupport ${T_LIBS})
    if(T_GUI)
        target_link_libraries(${T_NAME} PRIVATE VeltaroGui HvxGuiTestSupport)
        # Qt Quick draws without OpenGL on the offscreen platform.
        list(APPEND T_ENV QT_QUICK_BACKEND=software)
    endif()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    if(HVX_SANITIZE)
        # Instrumented code runs several times slower.
        math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
    endif()
    set_tests_properties(${T_NAME} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HVX_SOURCE_DIR=${CMAKE_SOURCE_DIR};HVX_BINARY_DIR=${CMAKE_BINARY_DIR};${T_ENV}")
    if(HVX_SANITIZE AND T_CRASHES)
        set_property(TEST ${T_NAME} PROPERTY ENVIRONMENT_MODIFICATION
            "ASAN_OPTIONS=string_append::handle_segv=0" "UBSAN_OPTIONS=string_append::handle_segv=0")
    endif()
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()

# hvx_qml_registration_includes(<target>): the QML type registration that qt_add_qml_module generates includes
# the header of every registered class by its bare file name. Call it after all sources of the target are added:
# it gives that one generated source the folders of the target's headers, and refuses two headers with QML
# declarations and the same file name, which that include could not tell apart.
function(hvx_qml_registration_includes target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(dirs)
    set(qml_headers)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.h$" OR source MATCHES "^\\$<")
            continue()
        endif()
        if(NOT IS_ABSOLUTE "${source}")
            set(source "${source_dir}/${source}")
        endif()
        if(NOT EXISTS "${source}")
            continue()
        endif()
        get_filename_component(dir "${source}" DIRECTORY)
        list(APPEND dirs "${dir}")
        file(STRINGS "${source}" declarations REGEX "^[ \t]*QML_[A-Z_]+")
        if(declarations)
            get_filename_component(name "${source}" NAME)
            foreach(seen IN LISTS qml_headers)
                get_filename_component(seen_name "${seen}" NAME)
                if(seen_name STREQUAL name)
                    message(FATAL_ERROR "${target}: ${seen} and ${source} both declare QML types; the generated "
                        "type registration includes headers by file name, so rename one of them.")
                endif()
            endforeach()
            list(APPEND qml_headers "${source}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES dirs)
    string(TOLOWER "${target}" lower)
    set_source_files_properties("${binary_dir}/${lower}_qmltyperegistrations.cpp" TARGET_DIRECTORY ${target}
        PROPERTIES INCLUDE_DIRECTORIES "${dirs}")
endfunction()

# hvx_qml_depends_last(<target>): Qt writes the "depends" lines of a module definition before its "prefer" line
# and its types; our module definitions list them last. Call it in the folder of qt_add_qml_module, after every
# QML file was added (the file itself is written at the end of that folder).
function(hvx_qml_depends_last target)
    get_target_property(content ${target} _qt_internal_qmldir_content)
    if(NOT content)
        return()
    endif()
    string(REGEX MATCHALL "depends [^\n]*\n" depends "${content}")
    string(REGEX REPLACE "depends [^\n]*\n" "" content "${content}")
    string(JOIN "" depends ${depends})
    set_property(TARGET ${target} PROPERTY _qt_internal_qmldir_content "${content}${depends}")
endfunction()

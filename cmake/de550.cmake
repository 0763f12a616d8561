# Helpers shared by every folder.

# de550_import_library(<name> <def file> [KILL_AT])
# An import library made from a .def file; the product imports by ordinal
# through these, never by linking the DLL's own output.
function(de550_import_library name def)
    set(out ${CMAKE_BINARY_DIR}/lib/lib${name}.a)
    set(flags)
    if(ARGN MATCHES "KILL_AT")
        set(flags -k)
    endif()
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_DLLTOOL} ${flags} -d ${def} -l ${out}
        DEPENDS ${def}
        COMMENT "Import library ${name} from ${def}")
    add_custom_target(${name}_implib DEPENDS ${out})
    add_library(${name} INTERFACE)
    add_dependencies(${name} ${name}_implib)
    target_link_libraries(${name} INTERFACE ${out})
endfunction()

# de550_concat_def(<out> <def files...>): one .def from several, for DLLs
# whose exports are a shared ordinal table plus their own extras.
function(de550_concat_def out)
    set(text "")
    set(first TRUE)
    foreach(f ${ARGN})
        file(READ ${f} part)
        if(NOT first)
            string(REGEX REPLACE "^[^\n]*LIBRARY[^\n]*\n" "" part "${part}")
            string(REGEX REPLACE "^[ \t]*EXPORTS[ \t]*\n" "" part "${part}")
        endif()
        string(APPEND text "${part}")
        set(first FALSE)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${f})
    endforeach()
    file(WRITE ${out} "${text}")
endfunction()

# de550_test(<name> SOURCES ... LIBS ... [DRIVER_FACTORY] [SCREENSHOTS]
#             [PARTS <part>=<gtest filter> ...] [COST <seconds>])
# One GoogleTest program. It runs under Wine in a prefix and a server of its
# own (scripts/wine_test.sh), so that programs run side by side.
#   DRIVER_FACTORY  the framework's PixMain calls the device layer's driver
#                   factory, which the linker keeps although nothing else
#                   names it.
#   SCREENSHOTS     the dialog harness saves its pictures into build/screenshots.
#   PARTS           the program runs as several ctest entries <name>.<part>,
#                   each with its filter, and <name>.rest with what no part
#                   names: one process each, so that a long program's
#                   sections run side by side. Without PARTS: one entry.
#                   A part's filter names tests to run, never tests to leave out.
#   COST            about how long each entry runs: ctest starts the longest
#                   first on a machine that has not timed them yet.
function(de550_test name)
    cmake_parse_arguments(T "DRIVER_FACTORY;SCREENSHOTS" "COST" "SOURCES;LIBS;PARTS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} gtest gmock test_crash_report)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/interfaces)
    if(T_DRIVER_FACTORY)
        target_link_options(${name} PRIVATE -Wl,--undefined=__Z15SDKCreateDriverv)
    endif()
    if(T_SCREENSHOTS)
        target_compile_definitions(${name} PRIVATE DE550_SCREENSHOT_DIR="Z:${CMAKE_BINARY_DIR}/screenshots")
    endif()
    set(entries)
    if(T_PARTS)
        set(named)
        foreach(part ${T_PARTS})
            string(REGEX MATCH "^([^=]+)=([^-]+)$" ok "${part}")
            if(NOT ok)
                message(FATAL_ERROR "de550_test(${name}): PARTS takes <part>=<filter> without a '-', not ${part}")
            endif()
            list(APPEND entries "${name}.${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
            list(APPEND named "${CMAKE_MATCH_2}")
        endforeach()
        list(JOIN named ":" named)
        list(APPEND entries "${name}.rest" "-${named}")
    else()
        list(APPEND entries "${name}" "")
    endif()
    while(entries)
        list(POP_FRONT entries entry filter)
        set(args)
        if(filter)
            set(args "--gtest_filter=${filter}")
        endif()
        add_test(NAME ${entry}
            COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine_test.sh ${entry} $<TARGET_FILE:${name}> ${args})
        # Under Wine a program that crashes can still end with status 0: a run
        # passes only when GoogleTest reached its summary, nothing failed and
        # nothing faulted, also after the summary (the module's exit code).
        set_tests_properties(${entry} PROPERTIES TIMEOUT 900
            PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ tests?\\."
            FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\];crash: unhandled exception")
        if(T_COST)
            set_tests_properties(${entry} PROPERTIES COST ${T_COST})
        endif()
    endwhile()
endfunction()

# Every DLL is linked stripped, as the package ships it: its debug information
# goes into <dll>.debug beside it, which the DLL names in its .gnu_debuglink
# section, so that a debugger (or addr2line) still finds it. Part of the link
# rule, so it runs exactly when the DLL is linked. Programs keep theirs.
foreach(lang C CXX)
    list(APPEND CMAKE_${lang}_CREATE_SHARED_LIBRARY
        "${CMAKE_OBJCOPY} --only-keep-debug <TARGET> <TARGET>.debug"
        "${CMAKE_STRIP} --strip-all <TARGET>"
        "${CMAKE_OBJCOPY} --add-gnu-debuglink=<TARGET>.debug <TARGET>")
endforeach()

# de550_module_runtime(<targets>...): a DLL that is loaded and unloaded while
# the process goes on (every product DLL, every stand-in DLL) links the C and C++ run time of the Win32 thread model
# instead of the one of the posix model, whose static winpthreads keeps a
# record (two handles and its memory) of each thread it saw and frees none
# of them at unload, and its own emulated thread-local storage
# (module_runtime.cpp) in place of libgcc's, whose lock and TLS index stay
# behind, and the unwinder's frame registration and the run time's lock
# destruction wrapped so that its locks go with the unload, each closed
# once. Such a DLL uses Win32 threads and locks only (a std::mutex or
# std::thread does not link), and its DllMain calls ModuleRuntimeRelease
# (module_runtime.h) at detach. A thread_local with a destructor does not
# link either (__cxa_thread_atexit wrapped and left undefined): the C++ run
# time would hold the module for it until its thread ends, past the
# application's FreeLibrary.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
    OUTPUT_VARIABLE DE550_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(DE550_RUNTIME_DIR "${DE550_LIBGCC}" DIRECTORY)
string(REGEX REPLACE "-posix$" "-win32" DE550_WIN32_RUNTIME_DIR "${DE550_RUNTIME_DIR}")
if(NOT EXISTS "${DE550_WIN32_RUNTIME_DIR}/libstdc++.a")
    message(FATAL_ERROR "no run time of the Win32 thread model beside ${DE550_RUNTIME_DIR}"
        " (the package g++-mingw-w64-i686-win32 provides it)")
endif()
function(de550_module_runtime)
    foreach(t ${ARGN})
        target_link_options(${t} PRIVATE -no-pthread -L${DE550_WIN32_RUNTIME_DIR}
            -Wl,--wrap=__register_frame_info,--wrap=__deregister_frame_info
            -Wl,--wrap=__gthr_win32_mutex_destroy,--wrap=__gthr_win32_recursive_mutex_destroy
            -Wl,--wrap=__cxa_thread_atexit)
        target_sources(${t} PRIVATE $<TARGET_OBJECTS:module_runtime>)
    endforeach()
endfunction()

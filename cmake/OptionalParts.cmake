# The parts of the build beyond the two libraries. Each is ON, OFF or AUTO;
# AUTO builds it when what it needs is found and says in one line when not.
# As another project's subproject everything optional defaults to OFF, so a
# parent gets the libraries and nothing of ours in its tests, programs or install.

# karvelo_optional_part(VARIABLE "what it is")
function(karvelo_optional_part variable description)
    set(default OFF)
    if(PROJECT_IS_TOP_LEVEL)
        set(default AUTO)
    endif()
    set(${variable} ${default} CACHE STRING "${description}: ON, OFF or AUTO (when what it needs is found)")
    set_property(CACHE ${variable} PROPERTY STRINGS AUTO ON OFF)
endfunction()

# karvelo_resolve_part(VARIABLE FOUND "what it needs")
# Turns AUTO into ON or OFF by FOUND; ON with FOUND false stops the configure.
function(karvelo_resolve_part variable found needs)
    set(requested ${${variable}})
    if(requested STREQUAL "AUTO")
        if(found)
            set(${variable} ON PARENT_SCOPE)
        else()
            message(STATUS "Karvelo: ${variable} skipped, for want of ${needs}")
            set(${variable} OFF PARENT_SCOPE)
        endif()
    elseif(requested)
        if(NOT found)
            message(FATAL_ERROR "Karvelo: ${variable} is ON, but ${needs} not found")
        endif()
        set(${variable} ON PARENT_SCOPE)
    else()
        set(${variable} OFF PARENT_SCOPE)
    endif()
endfunction()

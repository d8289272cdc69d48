# expect_in_order(<text> <part>...): each part must come in the text after the one before it;
# a fatal error names the first that does not.
function(expect_in_order text)
    set(rest "${text}")
    foreach(line ${ARGN})
        string(FIND "${rest}" "${line}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "The output does not hold \"${line}\" in its place")
        endif()
        string(LENGTH "${line}" length)
        math(EXPR at "${at} + ${length}")
        string(SUBSTRING "${rest}" ${at} -1 rest)
    endforeach()
endfunction()
